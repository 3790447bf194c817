#pragma once

#include <vorn/os/impl/NameRecord.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::os::impl {

/// The name server's records, by port name. A query should cost the same among thousands of names as among ten, so
/// it should read as little memory as it can: the index is one flat array of small slots, each holding a part of its
/// name's hash beside the place of the record, and a look-up reads one slot, then the record it is after. The records
/// lie side by side in no particular order. For one thread at a time.
///
/// A record that has an address must be kept under the address's registered name.
class NameTable {
public:
    /// Each record starts a cache line, where a query finds its address.
    struct alignas(64) Entry {
        NameRecord record;
        std::string name;

        /// A registered name is compared with the one in the address, which the reply to a query reads anyway.
        std::string_view key() const { return record.address.isValid() ? record.address.getRegName() : name; }
    };

    /// None for a name that has no record.
    const NameRecord* find(std::string_view name) const;
    /// The name's record, which is made empty if there is none. It stays where it is until the next insertion or
    /// removal.
    NameRecord& operator[](std::string_view name);
    /// Removes the name's record and gives it; none if there was none.
    std::optional<NameRecord> extract(std::string_view name);

    /// In no particular order.
    std::span<const Entry> getEntries() const { return entries; }
    std::size_t size() const { return entries.size(); }

private:
    /// A free slot has the entry 0; a taken one the place of its record in `entries`, plus 1.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0;
    };

    static std::uint32_t hashOf(std::string_view name);
    /// Where the name's slot is, or the free slot where it would go. There is always a free slot.
    std::size_t locate(std::string_view name, std::uint32_t hash) const;
    std::size_t next(std::size_t slot) const { return (slot + 1) & (slots.size() - 1); }
    void grow();
    /// Frees the slot, and moves up the slots after it that would otherwise no longer be found.
    void vacate(std::size_t slot);

    /// A power of two in size, and at most three quarters taken.
    std::vector<Slot> slots;
    std::vector<Entry> entries;
};

} // namespace vorn::os::impl
