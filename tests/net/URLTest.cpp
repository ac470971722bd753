/*
 * Checks how net::URL parses text, resolves references against a base and turns file paths into
 * URLs. Parsing yields an optional that is empty when the text is refused; an accepted URL is
 * compared by its components or as a whole through absoluteString(). File URLs start from plain
 * paths, so their escaping is checked against the parser by reading the produced text again. The
 * tests share only constant tables and can run in any order.
 */
#include "net/URL.h"

#include <gtest/gtest.h>

namespace {

// The field order matters: the loop over the table unpacks a row as reference, then expected.
struct Resolution {
    const char* reference;
    const char* expected;
};

// The examples of RFC 3986, section 5.4, against the base "http://a/b/c/d;p?q".
const Resolution kResolutions[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    // Abnormal examples (section 5.4.2).
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

// "../../g" merges with the base path to "/b/c/../../g", which shrinks to "/g" on host "a"; a
// further ".." at the root is dropped. "http:g" names the base's own scheme, yet counts as
// absolute and stays unresolved.
TEST(URLTest, ResolvesReferencesAsRFC3986Says) {
    const auto base = net::URL::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    for (const auto& [reference, expected] : kResolutions) {
        const auto resolved = net::URL::parse(reference, *base);
        // A refused reference ends the test, since there is nothing to dereference; a wrong text
        // only marks its row and the loop goes on.
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->absoluteString(), expected) << reference;
    }
}

TEST(URLTest, RequestPathsLandBelowBaseWithFinalSlash) {
    // The segment after the final slash is empty, so putting the reference in its place loses
    // nothing of "/api/v1/".
    const auto catalogue = net::URL::parse("https://catalogue.example:8443/api/v1/");
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(net::URL::parse("mixtapes/popular", *catalogue)->absoluteString(),
              "https://catalogue.example:8443/api/v1/mixtapes/popular");
    // Without the final slash the last segment is replaced; the client adds the slash for this reason.
    const auto search = net::URL::parse("https://search.example/api/v1/engines/orvalo/document_types");
    EXPECT_EQ(net::URL::parse("album/search.json", *search)->absoluteString(),
              "https://search.example/api/v1/engines/orvalo/album/search.json");
    // This base has a host but an empty path, so the merge itself has to supply the "/" before
    // "album".
    const auto bare = net::URL::parse("https://search.example");
    EXPECT_EQ(net::URL::parse("album", *bare)->absoluteString(), "https://search.example/album");
}

TEST(URLTest, RefusesTextOutsideTheGrammar) {
    // The refusals cover raw spaces and control characters, a port that is no number or lies above
    // 65535, "%" without two hex digits, bytes outside ASCII and an unclosed bracket. "1a:b" fails
    // twice over: a scheme starts with a letter, and the first segment of a relative path may hold
    // no colon.
    for (const char* text :
         {"http://a b/", "mixtapes/a b", "http://host:port/", "http://host:123456/", "%zz", "100%",
          "caf\xc3\xa9", "1a:b", ":path", "http://[::1/", "line\nbreak", "tab\t"}) {
        EXPECT_FALSE(net::URL::parse(text)) << text;
    }
}

TEST(URLTest, SplitsComponentsAndAuthority) {
    const auto url = net::URL::parse("https://user@127.0.0.1:49152/api/v1/mixtapes?count=10#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "127.0.0.1");
    EXPECT_EQ(url->port(), 49152);
    EXPECT_EQ(url->path(), "/api/v1/mixtapes");
    EXPECT_EQ(url->query(), "count=10");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_TRUE(url->isAbsolute());
    const auto literal = net::URL::parse("http://[::1]:80/");
    ASSERT_TRUE(literal);
    // The brackets belong to the host; without them its colons could not be told from the one
    // before the port.
    EXPECT_EQ(literal->host(), "[::1]");
    EXPECT_EQ(literal->port(), 80);
    const auto noPort = net::URL::parse("https://host/");
    // An absent port stays empty; the usual port of https is not filled in.
    EXPECT_FALSE(noPort->port());
}

TEST(URLTest, FileURLsKeepTheirPath) {
    const auto url = net::URL::fileURL("/home/someone/Documents/12 new.mp3");
    EXPECT_EQ(url.absoluteString(), "file:///home/someone/Documents/12%20new.mp3");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.filePath(), "/home/someone/Documents/12 new.mp3");
    const auto parsed = net::URL::parse(url.absoluteString());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->isFileURL());
    EXPECT_FALSE(net::URL::parse("https://host/12.mp3")->isFileURL());
    // A relative path is first made absolute against the working directory, as a file URL has no
    // other place to resolve it from.
    EXPECT_EQ(net::URL::fileURL("12.mp3").filePath(), std::filesystem::current_path() / "12.mp3");
}

TEST(URLTest, FilePathsInAFolderURLAreTheFileURLsOfTheJoinedPaths) {
    // The folders hold characters that would end the path or break the grammar if left unescaped
    // ("#", "?", "%", space, brackets, UTF-8 bytes), and two end in "/", where joining must not
    // double the slash.
    const char* const folders[] = {
        "/home/someone/Documents",
        "/home/some one/Documents",
        "/home/zo\xC3\xAB/\xE9\x9F\xB3\xE6\xA5\xBD",
        "/tmp/100%/Documents",
        "/tmp/a#b/Documents",
        "/tmp/what?/Documents",
        "/tmp/[x];y=1/",
        "/",
    };
    const char* const names[] = {"12.mp3", "-2147483648.mp3", "sub/a b#?%.mp3", "/elsewhere/1.mp3"};
    for (const char* folder : folders) {
        const auto folderURL = net::URL::fileURL(folder);
        for (const char* name : names) {
            // The path operator drops the folder when the name is absolute, so "/elsewhere/1.mp3"
            // must give the URL of that path alone, whatever the folder.
            const auto joined = std::filesystem::path(folder) / name;
            const auto url = folderURL.appendingFilePath(name);
            const auto expected = net::URL::fileURL(joined);
            EXPECT_EQ(url.absoluteString(), expected.absoluteString()) << folder << " + " << name;
            EXPECT_EQ(url.scheme(), "file");
            EXPECT_TRUE(url.hasAuthority());
            EXPECT_EQ(url.authority(), "");
            EXPECT_EQ(url.path(), expected.path());
            EXPECT_FALSE(url.hasQuery() || url.hasFragment());
            EXPECT_EQ(url.filePath(), joined);
            EXPECT_EQ(net::URL::parse(url.absoluteString()), url); // the text is a valid URL
        }
    }
    EXPECT_EQ(net::URL::fileURL("/tmp/a b%#?/Documents").appendingFilePath("7.mp3").absoluteString(),
              "file:///tmp/a%20b%25%23%3F/Documents/7.mp3");
}

TEST(URLTest, CopiesKeepTheirComponentsAndMovedFromIsEmpty) {
    auto original = net::URL::parse("https://user@host:8443/a/b?q=1#f");
    ASSERT_TRUE(original);
    const net::URL copy = *original;
    net::URL moved = std::move(*original);
    // Destroying the source before the checks shows that neither the copy nor the moved URL still
    // leans on its storage.
    original.reset();
    // The cast gives both pointers the same type, without which the braced list has no element
    // type.
    for (const net::URL* url : {&copy, static_cast<const net::URL*>(&moved)}) {
        EXPECT_EQ(url->absoluteString(), "https://user@host:8443/a/b?q=1#f");
        EXPECT_EQ(url->scheme(), "https");
        EXPECT_EQ(url->authority(), "user@host:8443");
        EXPECT_EQ(url->host(), "host");
        EXPECT_EQ(url->port(), 8443);
        EXPECT_EQ(url->path(), "/a/b");
        EXPECT_EQ(url->query(), "q=1");
        EXPECT_EQ(url->fragment(), "f");
    }
    net::URL target = net::URL::fileURL("/x");
    target = std::move(moved);
    EXPECT_EQ(target, copy);
    EXPECT_EQ(moved.absoluteString(), ""); // NOLINT(bugprone-use-after-move): left as the empty reference
    EXPECT_FALSE(moved.isAbsolute() || moved.hasAuthority() || moved.hasQuery() || moved.hasFragment());
    EXPECT_EQ(moved.path(), "");
    EXPECT_EQ(net::URL::parse("g", copy)->absoluteString(), "https://user@host:8443/a/g");
}

TEST(URLTest, ReplacesPathAndQuery) {
    const auto base = net::URL::parse("https://host:1/old?x=1");
    // The query survives a change of path, and the path a change of query. Both take text that is
    // already encoded, so a raw space is refused.
    EXPECT_EQ(base->withPath("/media/12.mp3")->absoluteString(), "https://host:1/media/12.mp3?x=1");
    EXPECT_FALSE(base->withPath("media/12.mp3")); // below an authority a path starts with "/"
    EXPECT_FALSE(base->withPath("/a b"));
    EXPECT_EQ(base->withQuery("count=10&offset=0")->absoluteString(), "https://host:1/old?count=10&offset=0");
    EXPECT_FALSE(base->withQuery("a b"));
}

} // namespace
