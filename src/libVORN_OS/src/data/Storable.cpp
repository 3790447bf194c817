#include <vorn/os/impl/Storable.h>

#include <vorn/os/Bottle.h>

namespace vorn::os::impl {

StoreList::StoreList() : list(std::make_unique<Bottle>()) {}

StoreList::StoreList(Bottle content) : list(std::make_unique<Bottle>(std::move(content))) {}

StoreList::StoreList(const StoreList& other) : StoreList(other.content()) {}

StoreList::StoreList(StoreList&& other) noexcept = default;

StoreList& StoreList::operator=(StoreList other) noexcept {
    list.swap(other.list);
    return *this;
}

StoreList::~StoreList() = default;

} // namespace vorn::os::impl
