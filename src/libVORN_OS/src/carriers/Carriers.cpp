/*
 * Picks the carrier for a connection and opens the faces that listen or connect. One shared list
 * holds a prototype of each carrier; a lookup, by name or by the header a peer sent, asks them in
 * turn and has the first match create a fresh carrier. The prototypes themselves are const and
 * never handed out.
 */
#include <vorn/os/impl/Carriers.h>

#include "LocalCarrier.h"

#include <vorn/os/impl/FakeFace.h>
#include <vorn/os/impl/HttpCarrier.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/McastCarrier.h>
#include <vorn/os/impl/NameserCarrier.h>
#include <vorn/os/impl/ShmemCarrier.h>
#include <vorn/os/impl/TcpCarrier.h>
#include <vorn/os/impl/TcpFace.h>
#include <vorn/os/impl/TextCarrier.h>
#include <vorn/os/impl/UdpCarrier.h>

#include <utility>
#include <vector>

namespace vorn::os::impl {
namespace {

using Prototypes = std::vector<std::unique_ptr<const Carrier>>;

/// In the order in which they are shown a header.
Prototypes makePrototypes() {
    Prototypes all;
    all.push_back(std::make_unique<HttpCarrier>());
    all.push_back(std::make_unique<NameserCarrier>());
    all.push_back(std::make_unique<LocalCarrier>());
    all.push_back(std::make_unique<ShmemCarrier>());
    // The flag decides the name, so one class stands here twice: true is "tcp", false "fast_tcp".
    all.push_back(std::make_unique<TcpCarrier>(true));
    all.push_back(std::make_unique<TcpCarrier>(false));
    all.push_back(std::make_unique<McastCarrier>());
    all.push_back(std::make_unique<UdpCarrier>());
    all.push_back(std::make_unique<TextCarrier>(false));
    all.push_back(std::make_unique<TextCarrier>(true));
    return all;
}

/// Never destroyed, because ports accept and make connections while the process ends.
const Prototypes& prototypes() {
    // Built at the first call; threads that arrive meanwhile wait until it is complete.
    static const Prototypes& all = *new Prototypes(makePrototypes());
    return all;
}

// The wanted text serves only the log line. Without a match the result is null, which callers must
// expect.
template <typename Test>
std::unique_ptr<Carrier> createFirst(Test matches, std::string_view wanted) {
    for (const auto& prototype : prototypes()) {
        if (matches(*prototype)) {
            return prototype->create();
        }
    }
    Logger("Carriers", &Logger::get()).error("Could not find carrier ", wanted);
    return nullptr;
}

} // namespace

std::unique_ptr<Carrier> Carriers::chooseCarrier(std::string_view name) {
    // Whatever follows a plus sign plays no part in the choice: "tcp+x" finds "tcp". Without one,
    // find gives npos and the whole name is kept.
    const std::string_view bareName = name.substr(0, name.find('+'));
    return createFirst([bareName](const Carrier& carrier) { return carrier.getName() == bareName; }, bareName);
}

std::unique_ptr<Carrier> Carriers::chooseCarrierByHeader(std::string_view header) {
    // The log gets a fixed word, since a header is raw bytes that need not be printable.
    return createFirst([header](const Carrier& carrier) { return carrier.checkHeader(header); }, "[bytes]");
}

std::unique_ptr<Face> Carriers::listen(const Address& address) {
    std::unique_ptr<Face> face;
    if (address.getCarrierName() == "fake") {
        face = std::make_unique<FakeFace>();
    } else {
        face = std::make_unique<TcpFace>();
    }
    // A face that fails to open is destroyed here, and the caller gets null.
    return face->open(address) ? std::move(face) : nullptr;
}

// A temporary face will do, as connecting needs no open listener.
std::unique_ptr<OutputProtocol> Carriers::connect(const Address& address) { return TcpFace().write(address); }

} // namespace vorn::os::impl
