/*
 * Checks that property list values survive being written and read as XML, that the output matches
 * libplist's, and that bad input reads as none. Most tests build a Value, turn it into text and
 * compare what comes back. Since libplist serves as the reference, one test compares the XML byte
 * for byte and another has it produce a binary file to read. Small builders put together binary
 * and nested lists by hand, for shapes that the writer is not asked to make: cycles, shared
 * objects and extreme depth.
 */
#include "core/PropertyList.h"
#include "core/Files.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>

namespace {

using core::plist::Array;
using core::plist::Dictionary;
using core::plist::Value;

// The shape of the library index: an array of mixtape dictionaries, each with an array of tracks.
Value libraryShapedValue() {
    // Three mixtapes with four tracks each. Track ids are 100 * m + t, so the last one is 203, and
    // durations run -5, 55, 115, 175 to include a negative number. The titles hold markup
    // characters and a non-ASCII letter, which the writer has to escape or keep.
    Array mixtapes;
    for (int m = 0; m < 3; ++m) {
        Array tracks;
        for (int t = 0; t < 4; ++t) {
            tracks.push_back(Dictionary{{"id", Value(100 * m + t)},
                                        {"title", Value("Track & <" + std::to_string(t) + "> é")},
                                        {"position", Value(t + 1)},
                                        {"duration", Value(-5 + 60 * t)}});
        }
        mixtapes.push_back(Dictionary{{"id", Value(m)},
                                      {"title", Value("Mixtape " + std::to_string(m))},
                                      {"released", Value(m % 2 == 0)},
                                      {"rating", Value(4.25)},
                                      {"tracks", Value(std::move(tracks))}});
    }
    return Value(std::move(mixtapes));
}

TEST(PropertyListTest, LibraryShapedValueRoundTripsThroughAnXMLFile) {
    testsupport::TempDir dir;
    const auto path = dir / "index.plist";
    const Value original = libraryShapedValue();
    ASSERT_TRUE(core::plist::writeFile(path, original));
    const auto text = core::readFile(path);
    ASSERT_TRUE(text);
    // rfind with position 0 can match at the very start alone, so this tests for a prefix.
    EXPECT_EQ(text->rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(text->find("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""), std::string::npos);
    EXPECT_NE(text->find("<plist version=\"1.0\">"), std::string::npos);
    const auto read = core::plist::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, original);
    EXPECT_EQ(*read->array()->at(0).find("tracks")->array()->at(0).find("duration")->integer(), -5);
}

TEST(PropertyListTest, EveryKindOfValueRoundTrips) {
    // -9000000000 does not fit in 32 bits, and 0.125 is exact in binary, so it can be compared for
    // equality after the trip through text.
    const Value value(Dictionary{{"b", Value(true)},
                                 {"i", Value(std::int64_t{-9000000000})},
                                 {"r", Value(0.125)},
                                 {"s", Value("")},
                                 {"d", Value(core::Date{1383694200.0})},
                                 {"data", Value(core::plist::Data{0, 1, 2, 255})},
                                 {"empty", Value(Array{})}});
    const auto back = core::plist::fromXML(core::plist::toXML(value));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
}

TEST(PropertyListTest, MissingMalformedAndNonPlistInputsReadAsNone) {
    testsupport::TempDir dir;
    EXPECT_FALSE(core::plist::readFile(dir / "missing.plist"));
    // In order: nothing at all, text that is not XML, a string element left open, and well-formed
    // XML with the wrong root.
    for (const char* text : {"", "garbage", "<plist version=\"1.0\"><array><string>x</array></plist>",
                             "<?xml version=\"1.0\"?><notplist/>"}) {
        EXPECT_FALSE(core::plist::fromXML(text)) << text;
    }
}

TEST(PropertyListTest, AStringHoldingANulByteDoesNotCrash) {
    // The NUL is added as a single character, because a literal appended as a C string would end
    // there.
    const std::string xml = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a") +
                            '\0' + "b</string></array></plist>";
    const auto value = core::plist::fromXML(xml);
    // Both outcomes are accepted, none or an array with one string; what the string holds is left
    // open.
    if (value) {
        ASSERT_TRUE(value->array());
        ASSERT_EQ(value->array()->size(), 1u);
        EXPECT_NE(value->array()->front().string(), nullptr);
    }
}

TEST(PropertyListTest, ATruncatedFileReadsAsNoneOrAsAWholeValueAtEveryOffset) {
    const std::string xml = core::plist::toXML(libraryShapedValue());
    const Value whole = libraryShapedValue();
    // Each shorter prefix of the text is parsed in turn, so a cut inside a tag, a number or an
    // escape is covered too.
    for (std::size_t cut = 0; cut < xml.size(); ++cut) {
        const auto value = core::plist::fromXML(std::string_view(xml).substr(0, cut));
        if (value) {
            // Only a cut in the trailing white space can still be the whole list.
            EXPECT_EQ(*value, whole) << "cut at " << cut;
        }
    }
}

// Text as the writer puts it between <string> and </string>, and as it reads back.
struct TextCase {
    const char* name;
    std::string text;
    // What must stand between the tags, with escapes such as &amp; still in place.
    std::string written;
    std::string readBack;
};

TEST(PropertyListTest, StringsAreWrittenByteForByteSaveWhatXMLCannotHold) {
    // U+FFFD, the replacement character, in UTF-8; it stands in for what XML 1.0 does not allow.
    const std::string fffd = "\xEF\xBF\xBD";
    // The return is written as &#13; because an XML parser turns a bare one into a line feed. The
    // NUL case passes its length, 3 + 1 + 5 = 9, since the literal would otherwise end at the NUL.
    // Replacement goes byte by byte, so the three-byte surrogate becomes three replacement
    // characters. Literals are split where the next letter would be read as part of a hex escape.
    const std::vector<TextCase> cases = {
        {"plain and non-ASCII", "Beyonc\xC3\xA9 \xF0\x9F\x98\x80", "Beyonc\xC3\xA9 \xF0\x9F\x98\x80",
         "Beyonc\xC3\xA9 \xF0\x9F\x98\x80"},
        {"markup", "a & b <c> ]]>", "a &amp; b &lt;c&gt; ]]&gt;", "a & b <c> ]]>"},
        {"tab, line feed and return", "a\tb\nc\rd", "a\tb\nc&#13;d", "a\tb\nc\rd"},
        {"control characters",
         "a\x01"
         "b\x1F"
         "c\x7F",
         "a" + fffd + "b" + fffd + "c\x7F", "a" + fffd + "b" + fffd + "c\x7F"},
        {"a NUL", std::string("cut\0short", 9), "cut" + fffd + "short", "cut" + fffd + "short"},
        {"bytes that are not UTF-8",
         "a\xFF"
         "b\xC3",
         "a" + fffd + "b" + fffd, "a" + fffd + "b" + fffd},
        {"a surrogate and U+FFFE", "\xED\xA0\x80|\xEF\xBF\xBE", fffd + fffd + fffd + "|" + fffd + fffd + fffd,
         fffd + fffd + fffd + "|" + fffd + fffd + fffd},
    };
    for (const auto& c : cases) {
        const std::string xml = core::plist::toXML(Value(Array{Value(c.text)}));
        // 8 is the length of "<string>", so begin points at the first character of the content.
        const auto begin = xml.find("<string>") + 8;
        EXPECT_EQ(xml.substr(begin, xml.find("</string>") - begin), c.written) << c.name;
        const auto back = core::plist::fromXML(xml);
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(*back->array()->front().string(), c.readBack) << c.name;
    }
}

TEST(PropertyListTest, TheWriterLaysOutAsLibplistDoes) {
    const Value value = libraryShapedValue();
    plist_t node = nullptr;
    const std::string ours = core::plist::toXML(value);
    plist_from_xml(ours.data(), static_cast<std::uint32_t>(ours.size()), &node);
    // The node stays null when libplist cannot parse our text, and the calls below need a real
    // one.
    ASSERT_NE(node, nullptr);
    char* theirs = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &theirs, &length);
    // Built with the returned length and copied, so the buffer can be handed back to libplist
    // afterwards.
    EXPECT_EQ(ours, std::string(theirs, length));
    plist_to_xml_free(theirs);
    plist_free(node);
}

TEST(PropertyListTest, ADocumentPutTogetherFromItemTextsIsTheWholeArraysText) {
    // The array is copied out within this statement, before the temporary Value that owns it is
    // destroyed.
    Array items = *libraryShapedValue().array();
    std::vector<std::string> texts;
    for (const auto& item : items) {
        texts.push_back(core::plist::toXMLArrayItem(item));
    }
    EXPECT_EQ(core::plist::toXMLArrayDocument(texts), core::plist::toXML(Value(items)));
    EXPECT_EQ(core::plist::toXMLArrayDocument({}), core::plist::toXML(Value(Array{})));
}

// Binary property lists put together by hand: a header, objects, an offset table (4-byte
// offsets) and a trailer (4-byte references).
std::string binaryList(const std::vector<std::string>& objects, std::uint64_t root = 0) {
    std::string out = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (const auto& o : objects) {
        // Taken before the object is appended, so it marks the object's first byte. The header is
        // 8 bytes long, which makes the first offset 8.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out += o;
    }
    const std::uint64_t table = out.size();
    // Puts the most significant byte first, as the format requires: 8 in four bytes becomes 00 00
    // 00 08.
    auto bigEndian = [&](std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) {
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    for (auto o : offsets) {
        bigEndian(o, 4);
    }
    // The trailer is 32 bytes long: 6 unused, one each for the offset and reference sizes, then
    // three 8-byte numbers for the object count, the root and the start of the offset table.
    out += std::string(6, '\0');
    out += '\x04';
    out += '\x04';
    bigEndian(objects.size(), 8);
    bigEndian(root, 8);
    bigEndian(table, 8);
    return out;
}

std::string binaryArray(const std::vector<std::uint32_t>& references) {
    // The low four bits of the marker hold the count, so two references give 0xA2. The value 15
    // there announces a separate count, so this works for up to 14 references.
    std::string out(1, static_cast<char>(0xA0 | references.size()));
    for (auto r : references) {
        for (int i = 3; i >= 0; --i) {
            out += static_cast<char>((r >> (8 * i)) & 0xFF);
        }
    }
    return out;
}

// Arrays nested depth deep: each object an array holding the next, the last an empty one.
std::string binaryNested(std::uint32_t depth) {
    std::vector<std::string> objects;
    // For a depth of 3, object 0 refers to 1 and 1 refers to 2, the empty array. Adding to i
    // instead of subtracting from depth avoids wrapping round at a depth of 0.
    for (std::uint32_t i = 0; i + 1 < depth; ++i) {
        objects.push_back(binaryArray({i + 1}));
    }
    objects.push_back(binaryArray({}));
    return binaryList(objects);
}

// Opens depth arrays and closes them again, so the text is well formed and its depth is the one
// thing that can make it unreadable.
std::string xmlNested(std::size_t depth) {
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (std::size_t i = 0; i < depth; ++i) {
        xml += "<array>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        xml += "</array>";
    }
    return xml + "</plist>";
}

TEST(PropertyListTest, ArraysNestedBeyondTheLimitReadAsNoneInEitherForm) {
    struct Case {
        std::size_t depth;
        bool readable;
    };
    // Tests the limit itself and one above it, then a depth that could exhaust the stack of a
    // reader recursing without a check. 200000 objects also need references wider than two bytes.
    for (const Case c : {Case{core::plist::kMaxNestingDepth, true},
                         Case{core::plist::kMaxNestingDepth + 1, false}, Case{200000, false}}) {
        EXPECT_EQ(core::plist::fromData(xmlNested(c.depth)).has_value(), c.readable) << "XML " << c.depth;
        EXPECT_EQ(core::plist::fromData(binaryNested(static_cast<std::uint32_t>(c.depth))).has_value(),
                  c.readable)
            << "binary " << c.depth;
    }
    // Markup inside comments and CDATA sections does not close what is open.
    std::string hidden = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < core::plist::kMaxNestingDepth + 1; ++i) {
        // Each round opens one array that stays open. A scan that counted the two hidden closing
        // tags would go down by one per round instead of up, and so miss the depth.
        hidden += "<array><!-- </array> --><string><![CDATA[</array>]]></string>";
    }
    EXPECT_FALSE(core::plist::fromData(hidden));
}

TEST(PropertyListTest, BinaryListsThatCycleOrUnfoldTooFarReadAsNone) {
    EXPECT_FALSE(core::plist::fromData(binaryList({binaryArray({0})}))) << "an array holding itself";
    // Forty arrays each holding the next one twice would unfold to 2^40 nodes.
    std::vector<std::string> doubling;
    // Each level doubles the one before, though the objects themselves take just 40 * 9 + 1 = 361
    // bytes. The input size therefore says nothing about the unfolded size, and the reader has to
    // bound that itself.
    for (std::uint32_t i = 0; i < 40; ++i) {
        doubling.push_back(binaryArray({i + 1, i + 1}));
    }
    doubling.push_back(binaryArray({}));
    EXPECT_FALSE(core::plist::fromData(binaryList(doubling)));
    // Shared objects that unfold within bounds are read.
    const auto shared = core::plist::fromData(binaryList({binaryArray({1, 1}), binaryArray({})}));
    ASSERT_TRUE(shared);
    // Object 1 is stored once but referred to twice, so it appears as two separate empty arrays.
    EXPECT_EQ(*shared, Value(Array{Value(Array{}), Value(Array{})}));
    // Twenty bytes after the header are fewer than the 32 that a trailer takes.
    EXPECT_FALSE(core::plist::fromData(std::string("bplist00") + std::string(20, '\xFF'))) << "truncated";
}

TEST(PropertyListTest, TheBinaryFormReadsAsTheXMLForm) {
    testsupport::TempDir dir;
    const Value original = libraryShapedValue();
    const std::string xml = core::plist::toXML(original);
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read back. Binary mode keeps the bytes as they are.
    std::ofstream(dir / "index.plist", std::ios::binary).write(bytes, length);
    std::free(bytes);
    plist_free(node);
    // The same call reads the XML files above; the caller does not say which form the file has.
    const auto read = core::plist::readFile(dir / "index.plist");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, original);
}

} // namespace
