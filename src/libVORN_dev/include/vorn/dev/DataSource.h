#pragma once

#include <vorn/dev/IPreciselyTimed.h>
#include <vorn/os/Port.h>
#include <vorn/os/PortWriterBuffer.h>
#include <vorn/os/Runnable.h>
#include <vorn/os/Stamp.h>

namespace vorn::dev {

/// Where a stream's data comes from, one datum at a time.
template <typename T>
class DataSource {
public:
    virtual ~DataSource() = default;
    /// Fills the datum; false when nothing new came.
    virtual bool fetch(T& datum) = 0;
};

/// As `DataSource`, for two streams that are fetched together.
template <typename T1, typename T2>
class DataSource2 {
public:
    virtual ~DataSource2() = default;
    virtual bool fetch(T1& first, T2& second) = 0;
};

/// The pause after a datum could not be fetched.
void pauseAfterFailure();

/// Sends each datum of a source on a port, once per cycle of the thread that runs it, stamped if asked. A datum that
/// could not be fetched is not sent, and the cycle pauses a moment instead, so that a dead device is not polled flat
/// out.
template <typename T>
class DataWriter : public os::Runnable {
public:
    DataWriter(os::Port& port, DataSource<T>& source, IPreciselyTimed* timed, bool canDrop, bool addStamp)
        : port(port), source(source), timed(timed), canDrop(canDrop), addStamp(addStamp) {
        writer.attach(port);
    }

    void run() override {
        T& datum = writer.prepare();
        if (!source.fetch(datum)) {
            pauseAfterFailure();
            return;
        }
        if (addStamp) {
            if (timed != nullptr) {
                stamp = timed->getLastInputStamp();
            } else {
                stamp.update();
            }
            port.setEnvelope(stamp);
        }
        writer.write(!canDrop);
    }

private:
    os::Port& port;
    os::PortWriterBuffer<T> writer;
    DataSource<T>& source;
    IPreciselyTimed* timed;
    os::Stamp stamp;
    bool canDrop;
    bool addStamp;
};

/// As `DataWriter`, for two data that go out on two ports with one stamp.
template <typename T1, typename T2>
class DataWriter2 : public os::Runnable {
public:
    DataWriter2(os::Port& port1, os::Port& port2, DataSource2<T1, T2>& source, bool canDrop, bool addStamp)
        : port1(port1), port2(port2), source(source), canDrop(canDrop), addStamp(addStamp) {
        writer1.attach(port1);
        writer2.attach(port2);
    }

    void run() override {
        T1& first = writer1.prepare();
        T2& second = writer2.prepare();
        if (!source.fetch(first, second)) {
            pauseAfterFailure();
            return;
        }
        if (addStamp) {
            stamp.update();
            port1.setEnvelope(stamp);
            port2.setEnvelope(stamp);
        }
        writer1.write(!canDrop);
        writer2.write(!canDrop);
    }

private:
    os::Port& port1;
    os::Port& port2;
    os::PortWriterBuffer<T1> writer1;
    os::PortWriterBuffer<T2> writer2;
    DataSource2<T1, T2>& source;
    os::Stamp stamp;
    bool canDrop;
    bool addStamp;
};

} // namespace vorn::dev
