#include "core/face_config_ctrl.h"

#include "platform/atomic_file.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace {

using Json = FaceConfigControl::Json;

enum class Kind { Text, Flag, Whole, Fraction, List, Mapping, Other };

// Signed and unsigned integers are one kind; a flag is never a number.
Kind kindOf(const Json &v) {
    switch (v.type()) {
        case Json::value_t::string:
            return Kind::Text;
        case Json::value_t::boolean:
            return Kind::Flag;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return Kind::Whole;
        case Json::value_t::number_float:
            return Kind::Fraction;
        case Json::value_t::array:
            return Kind::List;
        case Json::value_t::object:
            return Kind::Mapping;
        default:
            return Kind::Other;
    }
}

// long double holds every 64-bit integer exactly, so mixed signed, unsigned
// and fraction comparisons need no special cases.
long double num(const Json &v) {
    if (v.is_number_unsigned()) {
        return static_cast<long double>(v.get<uint64_t>());
    }
    if (v.is_number_integer()) {
        return static_cast<long double>(v.get<int64_t>());
    }
    return static_cast<long double>(v.get<double>());
}

bool isWhole(const Json &v) {
    return v.is_number_integer();
}

bool isValidEntry(const Json &e) {
    if (!e.is_array() || e.empty()) {
        return false;
    }
    const size_t n = e.size();
    switch (kindOf(e[0])) {
        case Kind::Text:
            return n == 3 && isWhole(e[1]) && isWhole(e[2]) && num(e[1]) >= 0 &&
                   num(e[1]) <= num(e[2]);
        case Kind::Flag:
        case Kind::Mapping:
            return n == 1;
        case Kind::Whole:
        case Kind::Fraction: {
            if (n != 3 && n != 4) {
                return false;
            }
            auto fits = [&](const Json &v) {
                return kindOf(e[0]) == Kind::Whole ? isWhole(v) : v.is_number();
            };
            if (!fits(e[1]) || !fits(e[2]) || num(e[1]) > num(e[2])) {
                return false;
            }
            return n == 3 || (fits(e[3]) && num(e[3]) != 0);
        }
        case Kind::List: {
            if (n != 3 || !e[1].is_number() || !e[2].is_number() || num(e[1]) > num(e[2])) {
                return false;
            }
            for (const Json &x : e[0]) {
                if (!x.is_number() || num(x) < num(e[1]) || num(x) > num(e[2])) {
                    return false;
                }
            }
            return true;
        }
        case Kind::Other:
            break;
    }
    return false;
}

// Byte offset of the code point with the given index, or the text's size.
size_t utf8Offset(const std::string &s, size_t code_points) {
    size_t i = 0;
    size_t seen = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == code_points) {
                return i;
            }
            ++seen;
        }
        ++i;
    }
    return s.size();
}

size_t utf8Length(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) {
        n += (c & 0xC0) != 0x80;
    }
    return n;
}

// The JSON writer is the judge of what can be written to the file.
bool isValidUtf8(const std::string &s) {
    try {
        (void)Json(s).dump();
        return true;
    } catch (const Json::exception &) {
        return false;
    }
}

Json applyText(const Json &entry, const std::string &given) {
    const std::string current = entry[0].get<std::string>();
    const size_t len = utf8Length(given);
    const long double min = num(entry[1]);
    const long double max = num(entry[2]);
    if (len > max) {
        return given.substr(0, utf8Offset(given, static_cast<size_t>(max)));
    }
    if (len < min) {
        // A short text overwrites only the beginning of the current one.
        return given + current.substr(utf8Offset(current, len));
    }
    return given;
}

Json applyWhole(const Json &entry, const Json &given) {
    const long double v = num(given);
    if (v > num(entry[2])) {
        return entry[2];
    }
    if (v < num(entry[1])) {
        return entry[1];
    }
    if (entry.size() < 4) {
        return given;
    }
    const long double min = num(entry[1]);
    const long double step = num(entry[3]);
    const long double n = (v - min) / step;
    const long double cut = std::trunc(n);
    long double k = cut + 0.5L <= n ? cut + 1 : cut;
    long double result = min + k * step;
    // Rounding up near max can leave the range; the step below it (reached
    // by cutting) always lies inside.
    if (result > num(entry[2]) || result < min) {
        result = min + cut * step;
    }
    return static_cast<int64_t>(result);
}

Json applyFraction(const Json &entry, const Json &given) {
    // Bounds may be written as whole numbers; the stored value stays a
    // fraction so the entry keeps its kind.
    const long double v = num(given);
    const long double min = num(entry[1]);
    const long double max = num(entry[2]);
    if (v > max) {
        return static_cast<double>(max);
    }
    if (v < min) {
        return static_cast<double>(min);
    }
    if (entry.size() < 4) {
        return static_cast<double>(v);
    }
    const long double step = num(entry[3]);
    const long double n = (v - min) / step;
    const long double cut = std::trunc(n);
    long double result = min + (cut + 0.5L <= n ? cut + 1 : cut) * step;
    if (result > max || result < min) {
        result = min + cut * step;
    }
    return static_cast<double>(result);
}

using Members = Json::object_t::Container;

// The members of an object as the list they are kept in, for positional
// access without a search by name.
Members &listOf(Json &object) {
    return object.get_ref<Json::object_t &>();
}

// An index from name to position over a list of (name, value) pairs. It
// keeps only hashes and positions (open addressing) and reads the names
// from the list itself, so it copies no name and stays valid when the list
// reallocates.
template <typename List>
class NameIndex {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    explicit NameIndex(const List *members = nullptr) : members_(members) {}

    size_t find(std::string_view name) const { return find(name, hash(name)); }

    // Records the member at position `pos`; its name must not be indexed yet.
    void add(size_t pos) {
        if (2 * (used_ + 1) > slots_.size()) {
            grow();
        }
        place(Slot{hash((*members_)[pos].first), pos + 1});
        ++used_;
    }

private:
    struct Slot {
        size_t hash = 0;
        size_t pos_plus_one = 0;  // 0: empty
    };

    static size_t hash(std::string_view name) { return std::hash<std::string_view>()(name); }

    size_t find(std::string_view name, size_t h) const {
        if (slots_.empty()) {
            return npos;
        }
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot &slot = slots_[i];
            if (slot.pos_plus_one == 0) {
                return npos;
            }
            if (slot.hash == h && (*members_)[slot.pos_plus_one - 1].first == name) {
                return slot.pos_plus_one - 1;
            }
        }
    }

    void place(const Slot &slot) {
        const size_t mask = slots_.size() - 1;
        size_t i = slot.hash & mask;
        while (slots_[i].pos_plus_one != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = slot;
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
        for (const Slot &slot : old) {
            if (slot.pos_plus_one != 0) {
                place(slot);
            }
        }
    }

    const List *members_;
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// Builds the document of a settings file in one pass. The stock builder
// looks every member name up in its object's list before adding it, which
// makes a large mapping (the send history) cost the square of its size; here
// each object open during the parse carries a name index instead. A name
// given twice keeps its first place and takes its last value, as with the
// stock builder.
class LinearDomBuilder {
public:
    static constexpr size_t kFirstArrayCapacity = 8;
    // Mappings of at least this many members get room to grow.
    static constexpr size_t kRoomFrom = 4096;

    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit LinearDomBuilder(Json &root) : root_(root) {}

    bool null() { return put(Json()) != nullptr; }
    bool boolean(bool v) { return put(Json(v)) != nullptr; }
    bool number_integer(number_integer_t v) { return put(Json(v)) != nullptr; }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)) != nullptr; }
    bool number_float(number_float_t v, const string_t &) { return put(Json(v)) != nullptr; }
    bool string(string_t &v) { return put(Json(std::move(v))) != nullptr; }
    bool binary(binary_t &v) { return put(Json::binary(std::move(v))) != nullptr; }

    bool start_object(std::size_t) {
        stack_.push_back(Frame{put(Json::object()), std::make_unique<Pending>()});
        return true;
    }
    bool key(string_t &name) {
        Pending &pending = *stack_.back().pending;
        size_t pos = pending.names.find(name);
        if (pos == PendingIndex::npos) {
            pos = pending.members.size();
            pending.members.emplace_back(std::move(name), Json());
            pending.names.add(pos);
        }
        member_ = &pending.members[pos].second;
        return true;
    }
    bool end_object() {
        // The object's own list holds its names as constants, which a
        // growing list copies; the members are gathered in a list of their
        // own and moved over once, at the size they end up with. A long
        // mapping (a send history) gets room to grow to twice its length, so
        // the entries added while the program runs do not make the window
        // thread copy the whole list on the first of them. A list this long
        // lies in memory of its own that is mapped page by page as it fills:
        // the room costs address space, not memory.
        Frame &top = stack_.back();
        Members &members = listOf(*top.value);
        const size_t size = top.pending->members.size();
        const bool long_mapping = size >= kRoomFrom;
        members.reserve(long_mapping ? 2 * size : size);
        for (auto &member : top.pending->members) {
            if (long_mapping) {
                // The names were read between the values, so their memory
                // lies scattered among the values'. Every removal from a
                // send history copies the names after it: copied here, in
                // order, they lie side by side, and such a pass reads
                // memory in order instead of one name per cache miss.
                members.emplace_back(member.first, std::move(member.second));
            } else {
                members.emplace_back(std::move(member.first), std::move(member.second));
            }
        }
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        stack_.push_back(Frame{put(Json::array()), nullptr});
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) {
        return false;
    }

private:
    using PendingList = std::vector<std::pair<std::string, Json>>;
    using PendingIndex = NameIndex<PendingList>;
    struct Pending {
        PendingList members;
        PendingIndex names{&members};
    };
    struct Frame {
        Json *value;
        std::unique_ptr<Pending> pending;  // objects only
    };

    // Places a value where the parse stands and returns it. The containers
    // that hold open frames grow only once their inner frames have closed,
    // so the frame pointers stay valid.
    Json *put(Json &&v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json *top = stack_.back().value;
        if (top->is_array()) {
            auto &items = top->get_ref<Json::array_t &>();
            if (items.empty()) {
                // Report byte lists are short; growing one element at a time
                // would reallocate each of the history's lists several times.
                items.reserve(kFirstArrayCapacity);
            }
            items.push_back(std::move(v));
            return &items.back();
        }
        *member_ = std::move(v);
        return member_;
    }

    Json &root_;
    std::vector<Frame> stack_;
    Json *member_ = nullptr;
};

// Writes every member of `given` into `stored`, replacing members of the
// same name in place and adding the others at the end, in one pass over
// both through an index of the stored names.
void mergeMapping(Json &stored, Json &&given) {
    Members &into = listOf(stored);
    if (into.empty()) {
        // Nothing to keep a place for: the given mapping is the result.
        stored = std::move(given);
        return;
    }
    Members &from = listOf(given);
    into.reserve(into.size() + from.size());
    NameIndex<Members> names(&into);
    for (size_t i = 0; i < into.size(); ++i) {
        names.add(i);
    }
    for (auto &member : from) {
        const size_t pos = names.find(member.first);
        if (pos != NameIndex<Members>::npos) {
            into[pos].second = std::move(member.second);
        } else {
            into.emplace_back(member.first, std::move(member.second));
            names.add(into.size() - 1);
        }
    }
}

}  // namespace

bool FaceConfigControl::isLoaded() const {
    const std::lock_guard<std::mutex> guard(lock_.mutex);
    return !entries_.empty();
}

bool FaceConfigControl::isValidSchema(const Json &schema) {
    if (!schema.is_object() || schema.empty()) {
        return false;
    }
    for (const auto &item : schema.items()) {
        if (!isValidEntry(item.value())) {
            return false;
        }
    }
    return true;
}

bool FaceConfigControl::load(const Json &schema) {
    std::unique_lock<std::mutex> guard(lock_.mutex);
    lock_.read_done.wait(guard, [&] { return lock_.reading.empty(); });
    if (!isValidSchema(schema)) {
        return false;
    }
    entries_ = schema;
    loaded_at_ = ++changes_;
    set_at_.clear();
    return true;
}

uint64_t FaceConfigControl::mappingVersion(const std::string &key) const {
    const std::lock_guard<std::mutex> guard(lock_.mutex);
    const auto it = set_at_.find(key);
    return it == set_at_.end() ? loaded_at_ : std::max(loaded_at_, it->second);
}

const Json *FaceConfigControl::findValue(const std::string &key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &(*it)[0];
}

std::vector<Json> FaceConfigControl::getConfig(std::initializer_list<std::string> keys) const {
    const std::lock_guard<std::mutex> guard(lock_.mutex);
    std::vector<Json> out;
    for (const std::string &key : keys) {
        if (const Json *v = findValue(key)) {
            out.push_back(*v);
        }
    }
    return out;
}

Json FaceConfigControl::getConfigValue(const std::string &key) const {
    const std::lock_guard<std::mutex> guard(lock_.mutex);
    const Json *v = findValue(key);
    return v ? *v : Json();
}

Json *FaceConfigControl::getConfigMapping(const std::string &key) {
    const std::lock_guard<std::mutex> guard(lock_.mutex);
    auto it = entries_.find(key);
    if (it == entries_.end() || !(*it)[0].is_object()) {
        return nullptr;
    }
    return &(*it)[0];
}

Json FaceConfigControl::getConfigRange(const std::string &key) const {
    const std::lock_guard<std::mutex> guard(lock_.mutex);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        return Json::array();
    }
    const Json &e = *it;
    switch (kindOf(e[0])) {
        case Kind::Flag:
            return Json::array({false, true});
        case Kind::Text:
        case Kind::Whole:
        case Kind::Fraction:
        case Kind::List: {
            Json range = Json::array();
            for (size_t i = 1; i < e.size(); ++i) {
                range.push_back(e[i]);
            }
            return range;
        }
        default:
            return Json::array();
    }
}

bool FaceConfigControl::setConfig(const std::string &key, const Json &value) {
    return setConfig(std::vector<std::pair<std::string, Json>>{{key, value}});
}

void FaceConfigControl::readMapping(const std::string &key,
                                    const std::function<void(const Json *)> &read) const {
    const Json *mapping = nullptr;
    {
        const std::lock_guard<std::mutex> guard(lock_.mutex);
        const auto it = entries_.find(key);
        if (it != entries_.end() && (*it)[0].is_object()) {
            mapping = &(*it)[0];
            ++lock_.reading[key];
        }
    }
    struct Done {
        ~Done() {
            if (mapping == nullptr) {
                return;
            }
            {
                const std::lock_guard<std::mutex> guard(lock.mutex);
                if (--lock.reading[key] == 0) {
                    lock.reading.erase(key);
                }
            }
            lock.read_done.notify_all();
        }
        const Lock &lock;
        const std::string &key;
        const Json *mapping;
    } done{lock_, key, mapping};
    read(mapping);
}

bool FaceConfigControl::setConfig(std::vector<std::pair<std::string, Json>> pairs) {
    std::unique_lock<std::mutex> guard(lock_.mutex);
    lock_.read_done.wait(guard, [&] {
        return std::none_of(pairs.begin(), pairs.end(),
                            [&](const auto &pair) { return lock_.reading.count(pair.first) > 0; });
    });
    bool taken = false;
    for (auto &[key, given] : pairs) {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            continue;
        }
        Json &entry = *it;
        const Kind kind = kindOf(entry[0]);
        Kind given_kind = kindOf(given);
        if (kind == Kind::Fraction && given_kind == Kind::Whole) {
            given_kind = Kind::Fraction;
        }
        if (given_kind != kind) {
            continue;
        }
        switch (kind) {
            case Kind::Text: {
                // Text that is not UTF-8 could never be written to the file.
                const std::string &text = given.get_ref<const std::string &>();
                if (!isValidUtf8(text)) {
                    continue;
                }
                entry[0] = applyText(entry, text);
                break;
            }
            case Kind::Flag:
                entry[0] = given;
                break;
            case Kind::Whole:
                entry[0] = applyWhole(entry, given);
                break;
            case Kind::Fraction:
                entry[0] = applyFraction(entry, given);
                break;
            case Kind::List: {
                Json list = Json::array();
                for (const Json &x : given) {
                    if (!x.is_number()) {
                        return false;
                    }
                    if (num(x) < num(entry[1])) {
                        list.push_back(entry[1]);
                    } else if (num(x) > num(entry[2])) {
                        list.push_back(entry[2]);
                    } else {
                        list.push_back(x);
                    }
                }
                entry[0] = std::move(list);
                break;
            }
            case Kind::Mapping:
                mergeMapping(entry[0], std::move(given));
                set_at_[key] = ++changes_;
                break;
            case Kind::Other:
                continue;
        }
        taken = true;
    }
    return taken;
}

std::optional<std::string> FaceConfigControl::getFileText(const std::string &head) const {
    const std::lock_guard<std::mutex> guard(lock_.mutex);
    Json selected = Json::object();
    for (const auto &item : entries_.items()) {
        if (item.key().compare(0, head.size(), head) == 0) {
            selected[item.key()] = item.value()[0];
        }
    }
    if (selected.empty()) {
        return std::nullopt;
    }
    try {
        return selected.dump(4, ' ', false);
    } catch (const Json::exception &) {
        // A mapping member named in broken UTF-8 cannot be written.
        return std::nullopt;
    }
}

bool FaceConfigControl::saveToFile(const QString &path, const std::string &head) const {
    const std::optional<std::string> text = getFileText(head);
    if (!text || path.isEmpty()) {
        return false;
    }
    return platform::writeFileAtomically(QFile::encodeName(path).toStdString(), *text);
}

std::optional<FaceConfigControl::Json> FaceConfigControl::parseText(const char *begin,
                                                                    const char *end) {
    Json doc;
    LinearDomBuilder builder(doc);
    try {
        if (!Json::sax_parse(begin, end, &builder)) {
            return std::nullopt;
        }
    } catch (const Json::exception &) {
        return std::nullopt;
    }
    return doc;
}

bool FaceConfigControl::loadFromFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // A large file is parsed where it lies, mapped, rather than first copied
    // into a buffer as large as itself.
    const qint64 size = file.size();
    if (uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
        const char *text = reinterpret_cast<const char *>(mapped);
        const bool taken = applyFileText(text, text + size);
        file.unmap(mapped);
        return taken;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return false;
    }
    return applyFileText(bytes.constData(), bytes.constData() + bytes.size());
}

bool FaceConfigControl::applyFileText(const char *begin, const char *end) {
    std::optional<Json> doc = parseText(begin, end);
    if (!doc || !doc->is_object() || doc->empty()) {
        return false;
    }
    std::vector<std::pair<std::string, Json>> pairs;
    auto &members = doc->get_ref<Json::object_t &>();
    pairs.reserve(members.size());
    for (auto &member : members) {
        pairs.emplace_back(member.first, std::move(member.second));
    }
    return setConfig(std::move(pairs));
}
