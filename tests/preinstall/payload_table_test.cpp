// The program's check of its payload table: a table hzl writes is read back row
// by row, the empty one as no rows, and every damaged shape (a count past the
// place, a name without its end, names outside their part, another mark or
// layout) is refused with a message saying so, before any name is used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pe/table_place.h"
#include "preinstall/payload_table.h"
#include "preinstall/preinstall_error.h"

namespace {

using preinstall::PayloadTable;
namespace layout = preinstall::table;

const pe::PlacedTable kTable{"Nimbral",
                             {{"Alpha", "Read Me.txt", 0x01020304}, {"B_2", "Setup.ex_", 0xFFFFFFFF}, {"zeta9", "Caf\xE9.dat", 0}},
                             0xCAFEF00D};

std::vector<std::uint8_t> Place() { return pe::EncodeTable(kTable); }

void PutU16(std::vector<std::uint8_t>& place, std::size_t at, std::uint32_t value) {
    place[at] = static_cast<std::uint8_t>(value);
    place[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST(PayloadTable, ReadsTheRowsHzlWritesInTheirOrder) {
    const std::vector<std::uint8_t> place = Place();
    const PayloadTable table(place);
    EXPECT_STREQ(table.ProductName(), "Nimbral");
    ASSERT_EQ(table.RowCount(), kTable.rows.size());
    for (std::uint32_t i = 0; i < table.RowCount(); ++i) {
        EXPECT_EQ(table.Row(i).ResourceName, kTable.rows[i].resourceName) << i;
        EXPECT_EQ(table.Row(i).FileName, kTable.rows[i].fileName) << i;
        EXPECT_EQ(table.Row(i).Digest, kTable.rows[i].digest) << i;
    }
    EXPECT_EQ(table.SetupDigest(), kTable.setupDigest);
}

TEST(PayloadTable, TheEmptyTableHasNoRowsAndNoProduct) {
    std::vector<std::uint8_t> place = Place();
    PutU16(place, layout::RowCountAt, 0);
    PutU16(place, layout::ProductNameAt, 0);
    const PayloadTable table(place);
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_EQ(table.ProductName(), nullptr);
}

TEST(PayloadTable, TheFullestTableThatFitsIsWrittenAndOneByteMoreIsRefused) {
    // One row whose file name fills the place to its last byte.
    pe::PlacedTable table{"P", {{"R", ""}}};
    table.rows[0].fileName.assign(layout::PlaceSize - layout::HeaderSize - layout::RowSize - 2 - 2 - 1, 'f');
    const std::vector<std::uint8_t> place = pe::EncodeTable(table);
    EXPECT_EQ(PayloadTable(place).Row(0).FileName, table.rows[0].fileName);
    table.rows[0].fileName += 'f';
    try {
        pe::EncodeTable(table);
        ADD_FAILURE() << "a table one byte past the place was encoded";
    } catch (const rtl::Exception& refused) {
        EXPECT_EQ(refused.Message(), "the payload table of 1 rows needs " + std::to_string(layout::PlaceSize + 1) +
                                         " bytes, and the stub's place holds " + std::to_string(layout::PlaceSize) +
                                         "; use fewer rows or shorter names");
    }
}

struct Damage {
    const char* what;
    void (*apply)(std::vector<std::uint8_t>& place);
    const char* fault;
};

constexpr std::uint32_t kFirstRow = layout::HeaderSize;

const Damage kDamages[] = {
    {"a count past the place",
     [](std::vector<std::uint8_t>& p) { PutU16(p, layout::RowCountAt, (layout::PlaceSize - layout::HeaderSize) / layout::RowSize + 1); },
     "counts more rows than its place holds"},
    {"the largest count", [](std::vector<std::uint8_t>& p) { PutU16(p, layout::RowCountAt, 0xFFFF); },
     "counts more rows than its place holds"},
    {"a name without its end",
     [](std::vector<std::uint8_t>& p) {
         for (std::size_t at = layout::HeaderSize + 3 * layout::RowSize; at < p.size(); ++at) p[at] = 'x';
     },
     "holds a name that does not end within the table"},
    {"a name at the place's end", [](std::vector<std::uint8_t>& p) { PutU16(p, kFirstRow + 2, layout::PlaceSize); },
     "places a name outside its names"},
    {"a name inside the rows", [](std::vector<std::uint8_t>& p) { PutU16(p, kFirstRow, kFirstRow); },
     "places a name outside its names"},
    {"a product name in the header", [](std::vector<std::uint8_t>& p) { PutU16(p, layout::ProductNameAt, 0); },
     "places a name outside its names"},
    {"an empty name", [](std::vector<std::uint8_t>& p) { PutU16(p, kFirstRow + 2, layout::PlaceSize - 1); },
     "holds an empty name"},
    {"a file name with a folder part",
     [](std::vector<std::uint8_t>& p) { p[p[kFirstRow + 2] | p[kFirstRow + 3] << 8] = '\\'; },
     "gives a file name a folder part"},
    {"another mark", [](std::vector<std::uint8_t>& p) { p[0] = 'X'; }, "lacks its mark"},
    {"the layout before digests", [](std::vector<std::uint8_t>& p) { PutU16(p, layout::VersionAt, 1); },
     "is of another layout"},
    {"another place size", [](std::vector<std::uint8_t>& p) { PutU16(p, layout::PlaceSizeAt, 1024); },
     "is of another layout"},
    {"a place cut short", [](std::vector<std::uint8_t>& p) { p.pop_back(); }, "has the wrong size"},
};

// Each shape is refused even under a digest that matches it, as a table made to
// look sound would carry.
TEST(PayloadTable, ADamagedTableIsRefusedSayingWhatIsWrong) {
    for (const Damage& damage : kDamages) {
        std::vector<std::uint8_t> place = Place();
        damage.apply(place);
        if (place.size() == layout::PlaceSize) {
            const std::uint32_t digest = preinstall::TableDigest(place);
            PutU16(place, layout::TableDigestAt, digest & 0xFFFF);
            PutU16(place, layout::TableDigestAt + 2, digest >> 16);
        }
        try {
            PayloadTable table(place);
            ADD_FAILURE() << damage.what << ": read as a table of " << table.RowCount() << " rows";
        } catch (const preinstall::EPreInstallError& refused) {
            EXPECT_EQ(refused.Message(), std::string("The program is damaged: its payload table ") + damage.fault)
                << damage.what;
        }
    }
}

// No single bit of a table can change unnoticed: a name, a row's digest or the
// setup program's changed is a table that no longer matches its own digest.
TEST(PayloadTable, EveryBitFlippedInATableIsRefused) {
    const std::vector<std::uint8_t> sound = Place();
    for (std::size_t bit = 0; bit < sound.size() * 8; ++bit) {
        std::vector<std::uint8_t> place = sound;
        place[bit / 8] ^= static_cast<std::uint8_t>(1u << bit % 8);
        try {
            PayloadTable table(place);
            ADD_FAILURE() << "bit " << bit << " flipped: read as a table of " << table.RowCount() << " rows";
        } catch (const preinstall::EPreInstallError& refused) {
            if (bit / 8 >= layout::HeaderSize) {
                EXPECT_EQ(refused.Message(), "The program is damaged: its payload table does not match its digest")
                    << "bit " << bit;
            }
        }
    }
}

}  // namespace
