/*
 * Answers the rpc commands of a control board by turning each into a call on the device and
 * writing the outcome into the reply. respond hands the command to dispatch, which branches on the
 * first word; get and set then choose by the second word, first in constant tables of word and
 * function, then in a switch for requests with a shape of their own. Device calls go through
 * parts, whose pointers come from the one server given to the constructor. initialize has to run
 * before commands are answered, since the axis count it stores sizes the buffers that the device
 * fills or reads.
 */
#include <vorn/dev/CommandsHelper.h>

#include <vorn/dev/ServerControlBoard.h>
#include <vorn/dev/impl/PidWire.h>
#include <vorn/os/Lock.h>
#include <vorn/os/Vocab.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vorn::dev {
namespace {

using os::Vocab::encode;
using Parts = ControlBoardParts;

// The requests of the rpc port that follow one pattern, by their sub-command.

/// get <sub> j: one double.
struct AxisGetter {
    // The sub-command as encode packs it. encode runs at compile time, so the same words can serve
    // in these tables and as case labels.
    int code;
    // A lambda without captures converts to this plain pointer, so the whole table is a constant
    // and needs no set-up at run time.
    bool (*call)(const Parts&, int j, double* value);
};
// For (get enc 2), lookUp finds the first row and calls getEncoder(2, v). The same word may stand
// in a set table with another meaning: enc there sets the encoder.
constexpr AxisGetter kAxisGetters[] = {
    {encode("enc"), [](const Parts& p, int j, double* v) { return p.encoders->getEncoder(j, v); }},
    {encode("esp"), [](const Parts& p, int j, double* v) { return p.encoders->getEncoderSpeed(j, v); }},
    {encode("eac"), [](const Parts& p, int j, double* v) { return p.encoders->getEncoderAcceleration(j, v); }},
    {encode("ref"), [](const Parts& p, int j, double* v) { return p.pid->getReference(j, v); }},
    {encode("err"), [](const Parts& p, int j, double* v) { return p.pid->getError(j, v); }},
    {encode("out"), [](const Parts& p, int j, double* v) { return p.pid->getOutput(j, v); }},
    {encode("lim"), [](const Parts& p, int j, double* v) { return p.pid->getErrorLimit(j, v); }},
    {encode("vel"), [](const Parts& p, int j, double* v) { return p.position->getRefSpeed(j, v); }},
    {encode("acc"), [](const Parts& p, int j, double* v) { return p.position->getRefAcceleration(j, v); }},
    {encode("acu"), [](const Parts& p, int j, double* v) { return p.amplifier->getCurrent(j, v); }},
};

/// get <sub>: one list of a double per axis.
struct AllGetter {
    int code;
    // The device writes one double per axis, so values needs room for axisCount of them;
    // respondToGet sizes it so.
    bool (*call)(const Parts&, double* values);
};
constexpr AllGetter kAllGetters[] = {
    {encode("encs"), [](const Parts& p, double* v) { return p.encoders->getEncoders(v); }},
    {encode("esps"), [](const Parts& p, double* v) { return p.encoders->getEncoderSpeeds(v); }},
    {encode("eacs"), [](const Parts& p, double* v) { return p.encoders->getEncoderAccelerations(v); }},
    {encode("refs"), [](const Parts& p, double* v) { return p.pid->getReferences(v); }},
    {encode("errs"), [](const Parts& p, double* v) { return p.pid->getErrors(v); }},
    {encode("outs"), [](const Parts& p, double* v) { return p.pid->getOutputs(v); }},
    {encode("lims"), [](const Parts& p, double* v) { return p.pid->getErrorLimits(v); }},
    {encode("vels"), [](const Parts& p, double* v) { return p.position->getRefSpeeds(v); }},
    {encode("accs"), [](const Parts& p, double* v) { return p.position->getRefAccelerations(v); }},
    {encode("acus"), [](const Parts& p, double* v) { return p.amplifier->getCurrents(v); }},
};

/// set <sub> j v.
struct AxisSetter {
    int code;
    bool (*call)(const Parts&, int j, double value);
};
// respondToSet searches this table first, then kAxisActions and kActions, then its switch and at
// last kAllSetters, so a word put in two of them is answered by the earlier one.
constexpr AxisSetter kAxisSetters[] = {
    {encode("pos"), [](const Parts& p, int j, double v) { return p.position->positionMove(j, v); }},
    {encode("rel"), [](const Parts& p, int j, double v) { return p.position->positionRelative(j, v); }},
    {encode("vel"), [](const Parts& p, int j, double v) { return p.position->setRefSpeed(j, v); }},
    {encode("acc"), [](const Parts& p, int j, double v) { return p.position->setRefAcceleration(j, v); }},
    {encode("vmo"), [](const Parts& p, int j, double v) { return p.velocity->velocityMove(j, v); }},
    {encode("enc"), [](const Parts& p, int j, double v) { return p.encoders->setEncoder(j, v); }},
    {encode("ref"), [](const Parts& p, int j, double v) { return p.pid->setReference(j, v); }},
    {encode("lim"), [](const Parts& p, int j, double v) { return p.pid->setErrorLimit(j, v); }},
    {encode("maxc"), [](const Parts& p, int j, double v) { return p.amplifier->setMaxCurrent(j, v); }},
    {encode("off"), [](const Parts& p, int j, double v) { return p.pid->setOffset(j, v); }},
};

/// set <sub> j.
struct AxisAction {
    int code;
    bool (*call)(const Parts&, int j);
};
constexpr AxisAction kAxisActions[] = {
    {encode("ere"), [](const Parts& p, int j) { return p.encoders->resetEncoder(j); }},
    {encode("sto"), [](const Parts& p, int j) { return p.position->stop(j); }},
    {encode("aen"), [](const Parts& p, int j) { return p.amplifier->enableAmp(j); }},
    {encode("adi"), [](const Parts& p, int j) { return p.amplifier->disableAmp(j); }},
    {encode("ena"), [](const Parts& p, int j) { return p.pid->enablePid(j); }},
    {encode("dis"), [](const Parts& p, int j) { return p.pid->disablePid(j); }},
    {encode("res"), [](const Parts& p, int j) { return p.pid->resetPid(j); }},
};

/// set <sub>.
struct Action {
    int code;
    bool (*call)(const Parts&);
};
// These calls take no axis; an element after the word is not passed on.
constexpr Action kActions[] = {
    {encode("eres"), [](const Parts& p) { return p.encoders->resetEncoders(); }},
    {encode("stos"), [](const Parts& p) { return p.position->stop(); }},
    {encode("posd"), [](const Parts& p) { return p.position->setPositionMode(); }},
    {encode("veld"), [](const Parts& p) { return p.velocity->setVelocityMode(); }},
};

/// set <sub> (v0 v1 ...): a double per axis.
struct AllSetter {
    int code;
    bool (*call)(const Parts&, const double* values);
};
// poss and vmos are not in this table: they accept a list shorter than the axis count and go
// through moveAll, while these words need a full list.
constexpr AllSetter kAllSetters[] = {
    {encode("rels"), [](const Parts& p, const double* v) { return p.position->positionRelative(v); }},
    {encode("vels"), [](const Parts& p, const double* v) { return p.position->setRefSpeeds(v); }},
    {encode("accs"), [](const Parts& p, const double* v) { return p.position->setRefAccelerations(v); }},
    {encode("encs"), [](const Parts& p, const double* v) { return p.encoders->setEncoders(v); }},
    {encode("refs"), [](const Parts& p, const double* v) { return p.pid->setReferences(v); }},
    {encode("lims"), [](const Parts& p, const double* v) { return p.pid->setErrorLimits(v); }},
};

// Linear search by the code member. The result points into the static table and stays valid;
// nullptr means that the word is not in this table, and the caller tries the next one.
template <typename Entry, std::size_t N>
const Entry* lookUp(const Entry (&table)[N], int code) {
    const auto found = std::ranges::find(table, code, &Entry::code);
    return found != std::end(table) ? found : nullptr;
}

/// The list of an argument, when it is one that holds at least `count` elements.
const os::Bottle* listOf(const os::Value& value, int count) {
    const os::Bottle* const list = value.isList() ? value.asList() : nullptr;
    // A count of 0 accepts even an empty list, and so only tests that the value is a list. With a
    // count of 3, a list of 2 gives nullptr and one of 4 is accepted.
    return list != nullptr && list->size() >= count ? list : nullptr;
}

std::vector<double> doublesOf(const os::Bottle& list) {
    std::vector<double> values(list.size());
    for (int i = 0; i < list.size(); ++i) {
        values[i] = list.get(i).asDouble();
    }
    return values;
}

// The nested list is created inside reply and filled through the reference, so (is encs) becomes
// (is encs (1 2 3)) for the values 1, 2 and 3.
void addList(os::Bottle& reply, const std::vector<double>& values) {
    os::Bottle& list = reply.addList();
    for (const double value : values) {
        list.addDouble(value);
    }
}

} // namespace

// The one server pointer is converted to each interface that parts holds. With a null server they
// are all null, which initialize and isVerbose allow for.
CommandsHelper::CommandsHelper(ServerControlBoard* server)
    : server(server), parts{server, server, server, server, server, server, server, server} {}

bool CommandsHelper::isVerbose() const { return server != nullptr && server->isVerbose(); }

bool CommandsHelper::initialize() {
    int count = 0;
    // Without a position interface, or when getAxes fails, the result is false, but the help is
    // registered all the same.
    const bool known = parts.position != nullptr && parts.position->getAxes(&count);
    // Stored before registerHelp runs, because the help for poss, rels and vmos lists one
    // placeholder per axis.
    axisCount = count;
    registerHelp();
    return known;
}

void CommandsHelper::registerHelp() {
    resetHelp();
    std::string placeholders;
    // With 3 axes this gives $f0 $f1 $f2, so the entry for poss reads [set] [poss] ($f0 $f1 $f2).
    // With 0 axes the parentheses stay empty.
    for (int i = 0; i < axisCount; ++i) {
        placeholders += (i > 0 ? " $f" : "$f") + std::to_string(i);
    }
    const std::string poss = "[set] [poss] (" + placeholders + ")";
    const std::string rels = "[set] [rels] (" + placeholders + ")";
    const std::string vmos = "[set] [vmos] (" + placeholders + ")";
    addHelpEntry("[get] [axes]", "get the number of axes");
    addHelpEntry("[get] [name] $iAxisNumber", "get a human-readable name for an axis, if available");
    addHelpEntry("[set] [pos] $iAxisNumber $fPosition", "command the position of an axis");
    addHelpEntry("[set] [rel] $iAxisNumber $fPosition", "command the relative position of an axis");
    addHelpEntry("[set] [vmo] $iAxisNumber $fVelocity", "command the velocity of an axis");
    addHelpEntry("[get] [enc] $iAxisNumber", "get the encoder value for an axis");
    addHelpEntry(poss.c_str(), "command the position of all axes");
    addHelpEntry(rels.c_str(), "command the relative position of all axes");
    addHelpEntry(vmos.c_str(), "command the velocity of all axes");
    addHelpEntry("[set] [aen] $iAxisNumber", "enable (amplifier for) the given axis");
    addHelpEntry("[set] [adi] $iAxisNumber", "disable (amplifier for) the given axis");
    addHelpEntry("[get] [acu] $iAxisNumber", "get current for the given axis");
    addHelpEntry("[get] [acus]", "get current for all axes");
}

bool CommandsHelper::respond(const os::Bottle& command, os::Bottle& reply) {
    if (isVerbose()) {
        std::printf("command received: %s\n", command.toString().c_str());
    }
    // The ok is added last, behind the data, so that a client finds the value at a fixed index:
    // (get enc 2) may be answered by (is enc 12.5 ok). A set command is answered by (ok) alone.
    if (dispatch(command, reply)) {
        reply.addVocab(encode("ok"));
        return true;
    }
    // A getter has already written is and the sub-command when the device refuses. Clearing them
    // makes fail the first word, which is where RemoteControlBoard::exchange looks for it.
    reply.clear();
    reply.addVocab(encode("fail"));
    return false;
}

bool CommandsHelper::dispatch(const os::Bottle& command, os::Bottle& reply) {
    const bool verbose = isVerbose();
    const auto trace = [verbose](const char* line) {
        if (verbose) {
            std::puts(line);
        }
    };
    switch (command.get(0).asVocab()) {
    case encode("get"): trace("get command received"); return respondToGet(command, reply);
    // A set command has no data to return, so respondToSet is not given the reply; respond adds ok
    // or fail.
    case encode("set"): trace("set command received"); return respondToSet(command);
    case encode("cal"): trace("Calling calibrate"); return parts.calibration2->calibrate();
    case encode("cald"): trace("Calling calibrate done"); return parts.calibration2->done(command.get(1).asInt());
    case encode("calj"):
        trace("Calling calibrate joint");
        if (parts.calibration2 == nullptr) {
            std::puts("Sorry I don't have a IControlCalibration2 interface");
            return false;
        }
        // The elements are the axis, the type and three parameters, in the order in which
        // RemoteControlBoard::calibrate2 sends them. The type travels as an int and is turned back
        // to unsigned here.
        return parts.calibration2->calibrate2(command.get(1).asInt(), static_cast<unsigned>(command.get(2).asInt()),
                                              command.get(3).asDouble(), command.get(4).asDouble(),
                                              command.get(5).asDouble());
    case encode("park"):
        trace("Calling park function");
        // Parking answers ok whatever came of it, as callers expect.
        parts.calibration2->park(command.get(1).asInt() != 0);
        return true;
    default: return DeviceResponder::respond(command, reply);
    }
}

bool CommandsHelper::respondToGet(const os::Bottle& command, os::Bottle& reply) {
    const int sub = command.get(1).asVocab();
    const int j = command.get(2).asInt();
    // A successful answer to a get starts with is and the echoed sub-command, so the data begins
    // at index 2, where the client's get and getList read it.
    reply.addVocab(encode("is"));
    reply.add(command.get(1));
    if (const AxisGetter* getter = lookUp(kAxisGetters, sub)) {
        double value = 0;
        if (!getter->call(parts, j, &value)) {
            return false;
        }
        reply.addDouble(value);
        return true;
    }
    if (const AllGetter* getter = lookUp(kAllGetters, sub)) {
        // The device writes through data() without being told the length, so the vector is sized
        // beforehand.
        std::vector<double> values(axisCount);
        if (!getter->call(parts, values.data())) {
            return false;
        }
        addList(reply, values);
        return true;
    }
    switch (sub) {
    case encode("pid"): return getPid(j, reply);
    case encode("pids"): return getPids(reply);
    case encode("axes"): {
        int count = 0;
        if (!parts.position->getAxes(&count)) {
            return false;
        }
        reply.addInt(count);
        return true;
    }
    case encode("don"): return getMotionDone(j, reply);
    // Without an axis the question is about the whole board, and the answer is still a single 0 or
    // 1.
    case encode("dons"): return getMotionDone(std::nullopt, reply);
    case encode("asta"): {
        // One word per axis is read; the first stands for them all.
        std::vector<int> statuses(std::max(axisCount.load(), 1));
        if (!parts.amplifier->getAmpStatus(statuses.data())) {
            return false;
        }
        reply.addInt(statuses[0]);
        return true;
    }
    case encode("llim"): {
        double min = 0;
        double max = 0;
        if (!parts.limits->getLimits(j, &min, &max)) {
            return false;
        }
        // Two values follow the sub-command, min at index 2 and max at index 3: for -45 and 90 the
        // reply is (is llim -45 90 ok).
        reply.addDouble(min);
        reply.addDouble(max);
        return true;
    }
    case encode("name"): {
        // Stands in the reply if the device reports success without giving a name.
        os::ConstString name = "undocumented";
        if (!parts.axisInfo->getAxisName(j, name)) {
            return false;
        }
        reply.addString(name);
        return true;
    }
    default: std::puts("received an unknown request after a VOCAB_GET"); return false;
    }
}

bool CommandsHelper::getPid(int j, os::Bottle& reply) {
    Pid pid;
    if (!parts.pid->getPid(j, &pid)) {
        return false;
    }
    impl::addPid(reply, pid);
    return true;
}

bool CommandsHelper::getMotionDone(std::optional<int> j, os::Bottle& reply) {
    bool flag = false;
    // An empty optional selects the overload for all axes, which keeps axis 0 distinct from no
    // axis.
    if (!(j ? parts.position->checkMotionDone(*j, &flag) : parts.position->checkMotionDone(&flag))) {
        return false;
    }
    reply.addInt(flag ? 1 : 0);
    return true;
}

bool CommandsHelper::getPids(os::Bottle& reply) {
    std::vector<Pid> pids(axisCount);
    if (!parts.pid->getPids(pids.data())) {
        return false;
    }
    // The records go into one outer list, so two axes give (is pids ((...) (...)) ok). setPids
    // reads a list of the same shape.
    os::Bottle& list = reply.addList();
    for (const Pid& pid : pids) {
        impl::addPid(list, pid);
    }
    return true;
}

bool CommandsHelper::respondToSet(const os::Bottle& command) {
    const int sub = command.get(1).asVocab();
    const int j = command.get(2).asInt();
    if (const AxisSetter* setter = lookUp(kAxisSetters, sub)) {
        return setter->call(parts, j, command.get(3).asDouble());
    }
    if (const AxisAction* action = lookUp(kAxisActions, sub)) {
        return action->call(parts, j);
    }
    if (const Action* action = lookUp(kActions, sub)) {
        return action->call(parts);
    }
    switch (sub) {
    case encode("pid"): return setPid(j, command.get(3));
    case encode("pids"): return setPids(command.get(2));
    case encode("llim"): return parts.limits->setLimits(j, command.get(3).asDouble(), command.get(4).asDouble());
    case encode("poss"): return moveAll(command.get(2), positionTargets, false);
    case encode("vmos"): return moveAll(command.get(2), velocityTargets, true);
    default: break;
    }
    // setAll relies on this test, since it looks the word up again and uses the entry at once.
    if (lookUp(kAllSetters, sub) != nullptr) {
        return setAll(sub, command.get(2));
    }
    std::puts("received an unknown command after a VOCAB_SET");
    return false;
}

// The gains are the fourth element, as in (set pid 2 (kp kd ki ...)). A short list is accepted,
// with the rest read as 0.
bool CommandsHelper::setPid(int j, const os::Value& list) {
    const os::Bottle* const gains = listOf(list, 0);
    return gains != nullptr && parts.pid->setPid(j, impl::readPid(*gains));
}

bool CommandsHelper::setPids(const os::Value& list) {
    // One copy of the count serves the length check, the array and the loop, so they agree even if
    // axisCount changes meanwhile.
    const int count = axisCount;
    const os::Bottle* const records = listOf(list, count);
    if (records == nullptr) {
        return false;
    }
    std::vector<Pid> pids(count);
    for (int j = 0; j < count; ++j) {
        const os::Bottle* const gains = listOf(records->get(j), 0);
        if (gains == nullptr) {
            // One element that is not a list refuses the whole command. The device is called only
            // after the loop, so no axis has been given new gains by then.
            return false;
        }
        pids[j] = impl::readPid(*gains);
    }
    return parts.pid->setPids(pids.data());
}

/// A shorter list leaves the other axes at their targets of the previous move of the same kind.
bool CommandsHelper::moveAll(const os::Value& list, sig::Vector& targets, bool isVelocity) {
    const os::Bottle* const values = listOf(list, 0);
    if (values == nullptr) {
        return false;
    }
    // Held until the device call returns, because the targets are kept between commands and passed
    // by pointer: a second move must not alter them halfway.
    const os::Lock lock(targetsMutex);
    const int count = axisCount;
    targets.resize(count);
    // With 3 axes at targets 10 20 30, the list (5) gives 5 20 30. Values past the axis count are
    // ignored.
    for (int i = 0; i < std::min(count, values->size()); ++i) {
        targets[i] = values->get(i).asDouble();
    }
    return isVelocity ? parts.velocity->velocityMove(targets.data()) : parts.position->positionMove(targets.data());
}

/// Refused unless there is a value for every axis, as the device reads that many.
bool CommandsHelper::setAll(int code, const os::Value& list) {
    // At least 1 is asked for, so an empty list is refused even while the axis count is 0. A list
    // longer than the axis count is let through.
    const os::Bottle* const values = listOf(list, std::max(axisCount.load(), 1));
    // The vector from doublesOf lives to the end of this full expression, so its data is valid
    // during the call and not after it.
    return values != nullptr && lookUp(kAllSetters, code)->call(parts, doublesOf(*values).data());
}

} // namespace vorn::dev
