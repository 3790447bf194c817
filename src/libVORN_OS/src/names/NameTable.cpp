#include <vorn/os/impl/NameTable.h>

#include <functional>
#include <utility>

namespace vorn::os::impl {

namespace {

constexpr std::size_t kFirstSlots = 16;

} // namespace

const NameRecord* NameTable::find(std::string_view name) const {
    if (slots.empty()) {
        return nullptr;
    }
    const Slot& slot = slots[locate(name, hashOf(name))];
    return slot.entry == 0 ? nullptr : &entries[slot.entry - 1].record;
}

NameRecord& NameTable::operator[](std::string_view name) {
    // Room for one more comes first, so that the slot found stays where it is.
    if ((entries.size() + 1) * 4 > slots.size() * 3) {
        grow();
    }
    const std::uint32_t hash = hashOf(name);
    Slot& slot = slots[locate(name, hash)];
    if (slot.entry == 0) {
        entries.push_back({{}, std::string(name)});
        slot = {hash, static_cast<std::uint32_t>(entries.size())};
    }
    return entries[slot.entry - 1].record;
}

std::optional<NameRecord> NameTable::extract(std::string_view name) {
    if (slots.empty()) {
        return std::nullopt;
    }
    const std::size_t slot = locate(name, hashOf(name));
    if (slots[slot].entry == 0) {
        return std::nullopt;
    }
    const std::size_t place = slots[slot].entry - 1;
    vacate(slot);
    NameRecord record = std::move(entries[place].record);

    // The last record fills the gap.
    if (place + 1 != entries.size()) {
        Entry& last = entries.back();
        slots[locate(last.key(), hashOf(last.key()))].entry = static_cast<std::uint32_t>(place + 1);
        entries[place] = std::move(last);
    }
    entries.pop_back();
    return record;
}

std::uint32_t NameTable::hashOf(std::string_view name) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

std::size_t NameTable::locate(std::string_view name, std::uint32_t hash) const {
    std::size_t slot = hash & (slots.size() - 1);
    while (slots[slot].entry != 0 && (slots[slot].hash != hash || entries[slots[slot].entry - 1].key() != name)) {
        slot = next(slot);
    }
    return slot;
}

void NameTable::grow() {
    const std::size_t size = slots.empty() ? kFirstSlots : slots.size() * 2;
    const std::vector<Slot> old = std::exchange(slots, std::vector<Slot>(size));
    for (const Slot& taken : old) {
        if (taken.entry != 0) {
            std::size_t slot = taken.hash & (size - 1);
            while (slots[slot].entry != 0) {
                slot = next(slot);
            }
            slots[slot] = taken;
        }
    }
}

void NameTable::vacate(std::size_t slot) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t later = next(slot); slots[later].entry != 0; later = next(later)) {
        // A slot may move back into the hole unless its name's first choice lies after the hole.
        const std::size_t home = slots[later].hash & mask;
        if (((later - home) & mask) >= ((later - slot) & mask)) {
            slots[slot] = slots[later];
            slot = later;
        }
    }
    slots[slot] = {};
}

} // namespace vorn::os::impl
