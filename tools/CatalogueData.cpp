/*
 * Holds a catalogue of artists, mixtapes and singles as JSON and answers the service's queries
 * from it. The data is either generated from a few counts or loaded from a file that is checked
 * first; both paths end in the same constructor. List queries gather pointers to records, sort
 * them, render each for the client and cut out the page asked for. The methods here only read the
 * records once they are built. View and download counts change while the service runs, so they
 * live in separate maps guarded by a mutex.
 */
#include "tools/CatalogueData.h"

#include "core/Files.h"
#include "core/Strings.h"
#include "tools/CatalogueService.h"

#include <algorithm>
#include <ctime>
#include <sstream>

namespace tools {

namespace {

using nlohmann::json;

constexpr int kPopularCount = 10;

// Copies the records from offset up to offset + count. A negative offset counts as 0, a negative
// count means up to the end, and an offset past the end gives an empty array. With 25 records,
// offset 20 and count 10, the end is min(25, 30) and five records come back.
json page(const std::vector<json>& all, int offset, int count) {
    json out = json::array();
    const int start = std::max(0, offset);
    const int end =
        count < 0 ? static_cast<int>(all.size()) : std::min<int>(static_cast<int>(all.size()), start + count);
    for (int i = start; i < end; ++i) {
        out.push_back(all[static_cast<std::size_t>(i)]);
    }
    return out;
}

// Gives an empty string for a missing or null date, which sorts before every real one. Comparing
// dates as text follows time only while they share one format and one UTC offset, as the generated
// ones do.
std::string releaseDate(const json& record) {
    const auto it = record.find("released_at");
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The catalogue's timestamp of an instant, in UTC ("2013-11-05T18:30:00+00:00").
std::string timestamp(std::time_t instant) {
    std::tm parts{};
    // Fills the caller's own struct, where gmtime would use a buffer shared between threads.
    gmtime_r(&instant, &parts);
    // The text takes 25 characters and its terminating zero, so 32 bytes are enough.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &parts);
    return text;
}

constexpr std::time_t kDay = 24 * 60 * 60;
constexpr std::time_t kNewestRelease = 1385856000; // 2013-12-01T00:00:00Z
constexpr std::time_t kFirstUpcoming = 1893499200; // 2030-01-01T12:00:00Z
// The first numbers keep the generated groups apart. Released mixtapes count from 1, so up to
// 10000 entries in each group leave no mixtape sharing its number with another mixtape or with a
// single. Artists made for a mixtape take its number, and guests are numbered from 900000 upwards.
constexpr int kFirstDatedUpcoming = 10001;
constexpr int kFirstUndatedUpcoming = 20001;
constexpr int kFirstSingle = 30001;
constexpr int kGuestArtists = 900000;
constexpr int kSingleDuration = 30;

// Builds one record in the form that a loaded file has. Track ids come from the mixtape's id, so
// mixtape 7 gets tracks 71 and 72. A missing date is stored as null, while a missing co-artist
// leaves its key out altogether; renderMixtape turns both into null.
json generatedMixtape(int id, const std::string& title, int artist, std::optional<int> coartist,
                      std::optional<std::time_t> releasedAt, bool released) {
    json mixtape{
        {"id", id},
        {"title", title},
        {"artist_id", artist},
        {"released_at", releasedAt ? json(timestamp(*releasedAt)) : json(nullptr)},
        {"released", released},
        {"views", 0},
        {"tracks", json::array({json{{"id", id * 10 + 1}, {"title", title + " Intro"}, {"duration", 61}},
                                json{{"id", id * 10 + 2}, {"title", title + " Outro"}, {"duration", 62}}})}};
    if (coartist) {
        mixtape["coartist_id"] = *coartist;
    }
    return mixtape;
}

} // namespace

// The result depends on the counts alone, with no clock or random source, so equal counts give
// equal catalogues.
std::unique_ptr<CatalogueData> CatalogueData::generate(const GeneratedCatalogue& catalogue) {
    json artists = json::array();
    json mixtapes = json::array();
    json singles = json::array();
    const auto addArtist = [&](int id, const std::string& name) {
        artists.push_back(json{{"id", id}, {"name", name}, {"twitter", nullptr}});
    };
    for (int n = 1; n <= catalogue.newReleases; ++n) {
        addArtist(n, "Artist " + std::to_string(n));
        std::optional<int> guest;
        // Mixtapes 3, 6, 9 and so on get a guest as co-artist, with an artist record of its own:
        // 900003 for mixtape 3.
        if (n % 3 == 0) {
            guest = kGuestArtists + n;
            addArtist(*guest, "Guest " + std::to_string(n));
        }
        // Each release is one day older than the one before: number 1 is dated 2013-12-01 and
        // number 2 2013-11-30. The list is thus built newest first.
        mixtapes.push_back(generatedMixtape(n, "Mixtape " + std::to_string(n), n, guest,
                                            kNewestRelease - (n - 1) * kDay, true));
    }
    for (int n = 1; n <= catalogue.upcomingWithDate; ++n) {
        const int id = kFirstDatedUpcoming + n - 1;
        addArtist(id, "Artist " + std::to_string(id));
        // Dates run forwards here, one day apart, so number 1 is the soonest.
        mixtapes.push_back(generatedMixtape(id, "Upcoming " + std::to_string(n), id, std::nullopt,
                                            kFirstUpcoming + (n - 1) * kDay, false));
    }
    for (int n = 1; n <= catalogue.upcomingWithoutDate; ++n) {
        const int id = kFirstUndatedUpcoming + n - 1;
        addArtist(id, "Artist " + std::to_string(id));
        mixtapes.push_back(
            generatedMixtape(id, "Soon " + std::to_string(n), id, std::nullopt, std::nullopt, false));
    }
    for (int n = 1; n <= catalogue.singles; ++n) {
        json single{{"id", kFirstSingle + n - 1},
                    {"title", "Single " + std::to_string(n)},
                    {"duration", kSingleDuration},
                    {"released_at", timestamp(kNewestRelease - (n - 1) * kDay)}};
        // The nameless singles come first. With a count of 2, singles 1 and 2 hold an explicit
        // null and single 3 is by "Singer 3".
        single["artist_name"] =
            n <= catalogue.singlesWithoutArtistName ? json(nullptr) : json("Singer " + std::to_string(n));
        singles.push_back(std::move(single));
    }
    return std::unique_ptr<CatalogueData>(new CatalogueData(json{{"artists", std::move(artists)},
                                                                 {"mixtapes", std::move(mixtapes)},
                                                                 {"singles", std::move(singles)}}));
}

// Returns null and fills in error when the file cannot be read, parsed or accepted; on success
// error is left as it was.
std::unique_ptr<CatalogueData> CatalogueData::load(const std::filesystem::path& file, std::string& error) {
    const auto text = core::readFile(file);
    if (!text) {
        error = "cannot read " + file.string();
        return nullptr;
    }
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value for the
    // next test to catch.
    json data = json::parse(*text, nullptr, false);
    // The object test must come before the lookups, since value() throws on anything else. A
    // missing list reads as null and is refused, but an empty array passes.
    if (data.is_discarded() || !data.is_object() || !data.value("mixtapes", json()).is_array() ||
        !data.value("artists", json()).is_array() || !data.value("singles", json()).is_array()) {
        error = file.string() + " is not a catalogue (artists, mixtapes and singles)";
        return nullptr;
    }
    // The query methods call value() on every record, and that throws for a record that is not an
    // object. Such a file is therefore turned away here, before any query can meet it.
    const auto allObjects = [](const json& list) {
        return std::all_of(list.begin(), list.end(), [](const json& item) { return item.is_object(); });
    };
    bool wellFormed =
        allObjects(data["mixtapes"]) && allObjects(data["artists"]) && allObjects(data["singles"]);
    for (const auto& mixtape : data["mixtapes"]) {
        // find() answers end() for a value that is not an object, so this loop can run even when
        // the test above has already failed. Missing or null tracks are accepted and later
        // rendered as null.
        const auto tracks = mixtape.find("tracks");
        wellFormed = wellFormed && (tracks == mixtape.end() || tracks->is_null() ||
                                    (tracks->is_array() && allObjects(*tracks)));
    }
    if (!wellFormed) {
        error = file.string() + " holds a record that is not an object";
        return nullptr;
    }
    return std::unique_ptr<CatalogueData>(new CatalogueData(std::move(data)));
}

CatalogueData::CatalogueData(json data) : data_(std::move(data)) {
    for (const auto& mixtape : data_["mixtapes"]) {
        // Copies the starting view counts into the map that recordView raises; the "views" in the
        // records keep their first value. If two mixtapes share an id, the later one sets the
        // count.
        views_[mixtape.value("id", 0)] = mixtape.value("views", 0);
    }
}

// Returns a pointer into data_, so it stays good only as long as this object does. The identifier
// is compared as JSON, which lets a null one pass through and simply match no artist.
const json* CatalogueData::artist(const json& identifier) const {
    for (const auto& artist : data_["artists"]) {
        if (artist.value("id", 0) == identifier) {
            return &artist;
        }
    }
    return nullptr;
}

json CatalogueData::renderArtist(const json& identifier) const {
    // The id -1 needs no artist record: it gives an object with a null name, whereas an id that is
    // not found gives null in place of the object.
    if (identifier == -1) {
        return json{{"id", -1}, {"name", nullptr}, {"twitter", nullptr}};
    }
    const json* found = artist(identifier);
    return found != nullptr ? *found : json(nullptr);
}

// Turns a stored record into the form sent to clients. Covers and the short link are absolute and
// built on the host, while the audio addresses are paths without one. Missing fields get defaults,
// so a sparse record still yields every key.
json CatalogueData::renderMixtape(const json& mixtape, bool withTracks, const std::string& host) const {
    const int id = mixtape.value("id", 0);
    const std::string base = "https://" + host;
    const std::string cover = base + "/covers/mixtapes/" + std::to_string(id);
    json out{{"id", id},
             {"title", mixtape.value("title", "")},
             {"front_cover_large_url", cover + "-large.jpg"},
             {"front_cover_huge_url", cover + "-huge.jpg"},
             {"short_url", base + "/m/" + std::to_string(id)},
             {"artist", renderArtist(mixtape.value("artist_id", json()))},
             {"released_at", mixtape.value("released_at", json())},
             {"released", mixtape.value("released", false)}};
    if (mixtape.contains("coartist_id")) {
        out["coartist"] = renderArtist(mixtape["coartist_id"]);
    } else {
        out["coartist"] = nullptr;
    }
    if (withTracks) {
        // value() returns a copy, and binding it to a const reference keeps that copy alive while
        // the loop walks it.
        const json& tracks = mixtape.value("tracks", json());
        if (tracks.is_array()) {
            json list = json::array();
            int position = 1;
            for (const auto& track : tracks) {
                const int trackID = track.value("id", 0);
                const std::string audio = "/media/tracks/" + std::to_string(trackID) + ".mp3";
                // The position is counted from 1 in array order and is not read from the track.
                list.push_back(json{{"id", trackID},
                                    {"title", track.value("title", "")},
                                    {"position", position++},
                                    {"duration", track.value("duration", 0)},
                                    {"play_url", audio},
                                    {"download_url", audio + "?download=1"}});
            }
            out["tracks"] = std::move(list);
        } else {
            // A caller who asked for tracks gets the key even when there is no list; without
            // withTracks the key is absent.
            out["tracks"] = nullptr;
        }
    }
    return out;
}

json CatalogueData::renderSingle(const json& single, const std::string& host) const {
    const int id = single.value("id", 0);
    const std::string audio = "/media/singles/" + std::to_string(id) + ".mp3";
    return json{{"id", id},
                {"title", single.value("title", "")},
                {"duration", single.value("duration", 0)},
                {"play_url", audio},
                {"download_url", audio + "?download=1"},
                {"cover_url", "https://" + host + "/covers/singles/" + std::to_string(id) + ".jpg"},
                {"artist_name", single.value("artist_name", json())},
                {"released_at", single.value("released_at", json())}};
}

// Collects pointers so that sorting moves no records. A mixtape without a "released" value counts
// as not released.
std::vector<const json*> CatalogueData::mixtapesWhere(bool released) const {
    std::vector<const json*> out;
    for (const auto& mixtape : data_["mixtapes"]) {
        if (mixtape.value("released", false) == released) {
            out.push_back(&mixtape);
        }
    }
    return out;
}

json CatalogueData::newReleases(int offset, int count, const std::string& host) const {
    auto list = mixtapesWhere(true);
    // Newest first. An undated release has an empty string and so falls to the end, and the stable
    // sort leaves equal dates in their stored order.
    std::stable_sort(list.begin(), list.end(),
                     [](const json* a, const json* b) { return releaseDate(*a) > releaseDate(*b); });
    std::vector<json> rendered;
    for (const json* mixtape : list) {
        rendered.push_back(renderMixtape(*mixtape, false, host));
    }
    return page(rendered, offset, count);
}

json CatalogueData::upcoming(int offset, int count, const std::string& host) const {
    auto list = mixtapesWhere(false);
    // Soonest first; those without a date last.
    std::stable_sort(list.begin(), list.end(), [](const json* a, const json* b) {
        const auto da = releaseDate(*a);
        const auto db = releaseDate(*b);
        // An undated record never goes before another, and a dated one always goes before an
        // undated one. Comparing the text alone would put the empty strings first. Two undated
        // records compare as equal and keep their stored order.
        return !da.empty() && (db.empty() || da < db);
    });
    std::vector<json> rendered;
    for (const json* mixtape : list) {
        rendered.push_back(renderMixtape(*mixtape, false, host));
    }
    return page(rendered, offset, count);
}

json CatalogueData::popular(const std::string& host) const {
    auto list = mixtapesWhere(true);
    std::map<int, int> views;
    {
        // The counts are copied under the lock and the sort works on the copy. A count raised by
        // recordView in the middle of a sort could make the comparisons contradict each other, and
        // the lock need not be held while rendering.
        std::lock_guard lock(mutex_);
        views = views_;
    }
    std::stable_sort(list.begin(), list.end(), [&](const json* a, const json* b) {
        return views[a->value("id", 0)] > views[b->value("id", 0)];
    });
    std::vector<json> rendered;
    for (const json* mixtape : list) {
        rendered.push_back(renderMixtape(*mixtape, false, host));
    }
    return page(rendered, 0, kPopularCount);
}

// The one mixtape query that renders tracks; the lists leave them out. An unknown id gives no
// value.
std::optional<json> CatalogueData::mixtape(int identifier, const std::string& host) const {
    for (const auto& mixtape : data_["mixtapes"]) {
        if (mixtape.value("id", 0) == identifier) {
            return renderMixtape(mixtape, true, host);
        }
    }
    return std::nullopt;
}

bool CatalogueData::hasMixtape(int identifier) const {
    const auto& list = data_["mixtapes"];
    return std::any_of(list.begin(), list.end(),
                       [identifier](const json& m) { return m.value("id", 0) == identifier; });
}

bool CatalogueData::hasSingle(int identifier) const {
    const auto& list = data_["singles"];
    return std::any_of(list.begin(), list.end(),
                       [identifier](const json& s) { return s.value("id", 0) == identifier; });
}

// Takes every single, with no test of release state, and sorts as newReleases does.
json CatalogueData::newSingles(int offset, int count, const std::string& host) const {
    std::vector<const json*> list;
    for (const auto& single : data_["singles"]) {
        list.push_back(&single);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const json* a, const json* b) { return releaseDate(*a) > releaseDate(*b); });
    std::vector<json> rendered;
    for (const json* single : list) {
        rendered.push_back(renderSingle(*single, host));
    }
    return page(rendered, offset, count);
}

// Gives the text of one searchable field. The artist's name is looked up through artist_id, and a
// co-artist is not considered. An unknown field or artist gives an empty string, which no search
// word can match.
std::string CatalogueData::searchText(const json& mixtape, const std::string& field) const {
    if (field == "title") {
        return mixtape.value("title", "");
    }
    if (field == "artist") {
        const json* found = artist(mixtape.value("artist_id", json()));
        return found != nullptr ? found->value("name", "") : std::string();
    }
    return {};
}

// Finds the mixtapes whose searched fields together contain every word of the query, in any order
// and ignoring ASCII case. Words match as parts of longer ones: "art 12" finds the generated
// Mixtape 12 through "Artist 12", and Mixtape 112 as well. Empty field lists fall back to
// defaults, and all matches are returned in one page, in stored order.
json CatalogueData::search(const std::string& query, const std::vector<std::string>& fetchFields,
                           const std::vector<std::string>& searchFields) const {
    std::vector<std::string> words;
    {
        std::istringstream in(core::asciiLowercase(query));
        // Splits at white space. An empty query leaves no words, and all_of over none is true, so
        // every mixtape matches.
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
    }
    const std::vector<std::string> searched =
        searchFields.empty() ? std::vector<std::string>{"title", "artist"} : searchFields;
    const std::vector<std::string> fetched =
        fetchFields.empty() ? std::vector<std::string>{"external_id", "title", "artist"} : fetchFields;
    json records = json::array();
    for (const auto& mixtape : data_["mixtapes"]) {
        std::string haystack;
        for (const auto& field : searched) {
            // The line break keeps a word from matching across the end of one field and the start
            // of the next; no word can contain one after the split.
            haystack += core::asciiLowercase(searchText(mixtape, field)) + "\n";
        }
        const bool matches = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
            return haystack.find(w) != std::string::npos;
        });
        if (!matches) {
            continue;
        }
        const int id = mixtape.value("id", 0);
        char documentID[32];
        // Derives the document id from the mixtape's id alone, so it is the same in every search.
        // Id 1 gives 7919, hex 1eef, and the text "52001eef0d1f4e0001". Even two full eight-digit
        // numbers make 24 characters, which fit the buffer.
        std::snprintf(documentID, sizeof documentID, "52%06x0d1f4e%04x", id * 7919, id);
        json record{{"id", documentID}, {"_type", "album"}, {"_score", 1.0}};
        for (const auto& field : fetched) {
            if (field == "external_id") {
                // This is the catalogue's own id as text, unlike the document id above. Fetch
                // fields with other names are passed over.
                record["external_id"] = std::to_string(id);
            } else if (field == "title" || field == "artist") {
                record[field] = searchText(mixtape, field);
            }
        }
        records.push_back(std::move(record));
    }
    // Must be read before the records are moved into the answer below, after which their size no
    // longer tells the number of matches.
    const auto total = records.size();
    return json{{"records", {{"album", std::move(records)}}},
                {"info",
                 {{"album",
                   {{"query", query},
                    {"current_page", 1},
                    {"num_pages", 1},
                    {"per_page", 20},
                    {"total_result_count", total}}}}},
                {"errors", json::object()}};
}

// Adds one view and returns the new count. Looking the id up with find() keeps an unknown mixtape
// from gaining an entry, and the lock covers both the lookup and the increment.
std::optional<int> CatalogueData::recordView(int mixtapeIdentifier) {
    std::lock_guard lock(mutex_);
    const auto found = views_.find(mixtapeIdentifier);
    if (found == views_.end()) {
        return std::nullopt;
    }
    return ++found->second;
}

// Searches the tracks of all mixtapes. A known track without a duration gives 0, which differs
// from no value for an unknown track.
std::optional<int> CatalogueData::trackDuration(int identifier) const {
    for (const auto& mixtape : data_["mixtapes"]) {
        const json& tracks = mixtape.value("tracks", json());
        if (!tracks.is_array()) {
            continue;
        }
        for (const auto& track : tracks) {
            if (track.value("id", 0) == identifier) {
                return track.value("duration", 0);
            }
        }
    }
    return std::nullopt;
}

std::optional<int> CatalogueData::singleDuration(int identifier) const {
    for (const auto& single : data_["singles"]) {
        if (single.value("id", 0) == identifier) {
            return single.value("duration", 0);
        }
    }
    return std::nullopt;
}

// Accepts the id of a track or of a single and returns the new download count, or no value when
// neither list knows it.
std::optional<int> CatalogueData::recordDownload(int trackIdentifier) {
    bool known = false;
    for (const auto& mixtape : data_["mixtapes"]) {
        const json& tracks = mixtape.value("tracks", json());
        if (tracks.is_array()) {
            known = known || std::any_of(tracks.begin(), tracks.end(),
                                         [&](const json& t) { return t.value("id", 0) == trackIdentifier; });
        }
    }
    for (const auto& single : data_["singles"]) {
        known = known || single.value("id", 0) == trackIdentifier;
    }
    if (!known) {
        return std::nullopt;
    }
    // Only the counter needs the lock, since the search above reads records that do not change. A
    // first download creates the entry at 0 and returns 1.
    std::lock_guard lock(mutex_);
    return ++downloads_[trackIdentifier];
}

} // namespace tools
