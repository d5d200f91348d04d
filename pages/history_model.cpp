/*
 * Keeps each history row as an offset into one pool string that holds the row's key followed by
 * its bytes, plus a tally of rows by line count that drives the row heights. Rows::build and
 * Rows::push fill the pool. append and removeAt wrap single-row changes in Qt insert and remove
 * notifications, while reset, adopt and removeRows reset the whole model. A removed row's bytes
 * stay in the pool as unused until compactIfSparse rewrites it, which moves the offsets but keeps
 * the row order.
 */
#include "history_model.h"

#include <QFont>

#include <algorithm>
#include <cstring>

namespace {

// 17 bytes take two lines; no bytes still take one.
constexpr int kPerLine = 16;

// Room for as many rows (and pool bytes) again as there are: unused room is
// not touched, and growing a long history's lists would copy them.
size_t rowRoom(size_t rows) {
    return 2 * rows + 16;
}
size_t poolRoom(size_t bytes) {
    return 2 * bytes + 1024;
}

// Same order as std::string: on an equal prefix the shorter key is smaller, so "12" < "123".
bool less(const char *a, size_t an, const char *b, size_t bn) {
    const int c = std::memcmp(a, b, std::min(an, bn));
    return c < 0 || (c == 0 && an < bn);
}

}  // namespace

HistoryModel::HistoryModel(QObject *parent) : QAbstractTableModel(parent) {}

void HistoryModel::Rows::push(const char *key, size_t key_size, const uint8_t *bytes, size_t size) {
    if (!rows.empty()) {
        const Row &last = rows.back();
        // Once one key fails to rise, the flag stays false, even after that row is removed;
        // findKey then always scans.
        keys_rising = keys_rising && less(pool.data() + last.at, last.key_size, key, key_size);
    }
    rows.push_back({pool.size(), static_cast<uint32_t>(key_size), static_cast<uint32_t>(size)});
    pool.append(key, key_size);
    pool.append(reinterpret_cast<const char *>(bytes), size);
    count(rows.back(), true);
}

void HistoryModel::Rows::count(const Row &r, bool add) {
    // Rounds up to whole lines, at least one: 16 bytes give 1 and 33 give 3; the tally grows to
    // hold that index.
    const size_t lines = std::max<size_t>(1, (r.size + kPerLine - 1) / kPerLine);
    if (lines >= line_counts.size()) {
        line_counts.resize(lines + 1, 0);
    }
    if (add) {
        ++line_counts[lines];
    } else {
        --line_counts[lines];
    }
}

HistoryModel::Rows HistoryModel::Rows::build(const nlohmann::ordered_json *mapping) {
    Rows d;
    if (mapping == nullptr || !mapping->is_object()) {
        return d;
    }
    // The first pass only sizes the pool, as an upper bound because non-integer elements are
    // dropped later.
    size_t pool = 0;
    for (const auto &item : mapping->items()) {
        pool += item.key().size() + (item.value().is_array() ? item.value().size() : 0);
    }
    d.rows.reserve(rowRoom(mapping->size()));
    d.pool.reserve(poolRoom(pool));
    Bytes bytes;
    for (const auto &item : mapping->items()) {
        bytes.clear();
        if (item.value().is_array()) {
            for (const auto &b : item.value()) {
                if (b.is_number_integer()) {
                    // [1, 300, -5, a string] gives 01 FF 00.
                    bytes.push_back(
                        static_cast<uint8_t>(std::clamp<long long>(b.get<long long>(), 0, 255)));
                }
            }
        }
        d.push(item.key().data(), item.key().size(), bytes.data(), bytes.size());
    }
    return d;
}

void HistoryModel::makeRoom() {
    d_.rows.reserve(rowRoom(d_.rows.size()));
    d_.pool.reserve(poolRoom(d_.pool.size()));
}

int HistoryModel::commonLines() const {
    int common = 1;
    size_t most = 0;
    // Only a strictly larger tally replaces the pick, so ties go to the smaller line count.
    for (size_t lines = 1; lines < d_.line_counts.size(); ++lines) {
        if (d_.line_counts[lines] > most) {
            most = d_.line_counts[lines];
            common = static_cast<int>(lines);
        }
    }
    return common;
}

bool HistoryModel::linesDiffer() const {
    return std::count_if(d_.line_counts.begin(), d_.line_counts.end(),
                         [](size_t n) { return n > 0; }) > 1;
}

void HistoryModel::reset(const nlohmann::ordered_json *mapping) {
    adopt(Rows::build(mapping));
}

void HistoryModel::adopt(Rows &&rows) {
    beginResetModel();
    d_ = std::move(rows);
    endResetModel();
}

void HistoryModel::append(const std::string &key, const Bytes &bytes) {
    const int row = static_cast<int>(d_.rows.size());
    beginInsertRows(QModelIndex(), row, row);
    // Room is made before the push, and only when that push would outgrow the rows or the pool.
    if (d_.rows.size() == d_.rows.capacity() ||
        d_.pool.size() + key.size() + bytes.size() > d_.pool.capacity()) {
        makeRoom();
    }
    d_.push(key.data(), key.size(), bytes.data(), bytes.size());
    endInsertRows();
}

void HistoryModel::removeAt(int row) {
    if (row < 0 || row >= static_cast<int>(d_.rows.size())) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    const Row &r = d_.rows[static_cast<size_t>(row)];
    // The bytes stay in the pool; only the unused tally grows.
    d_.unused += r.key_size + r.size;
    d_.count(r, false);
    d_.rows.erase(d_.rows.begin() + row);
    endRemoveRows();
    // Compaction changes offsets, not row indexes, so views need no further signal.
    compactIfSparse();
}

void HistoryModel::removeRows(const std::vector<bool> &doomed) {
    beginResetModel();
    size_t kept = 0;
    for (size_t i = 0; i < d_.rows.size(); ++i) {
        // Rows beyond the length of doomed are kept; survivors move down in their order.
        if (i < doomed.size() && doomed[i]) {
            d_.unused += d_.rows[i].key_size + d_.rows[i].size;
            d_.count(d_.rows[i], false);
        } else {
            d_.rows[kept++] = d_.rows[i];
        }
    }
    d_.rows.resize(kept);
    compactIfSparse();
    endResetModel();
}

void HistoryModel::compactIfSparse() {
    // For example, 5000 unused bytes in a pool of 9000 trigger compaction, but 5000 in a pool of
    // 12000 do not.
    if (d_.unused < 4096 || d_.unused * 2 < d_.pool.size()) {
        return;
    }
    std::string pool;
    pool.reserve(poolRoom(d_.pool.size() - d_.unused));
    // Copies each surviving row's key and bytes, in row order, to the new pool and points the
    // row's offset there.
    for (Row &r : d_.rows) {
        const uint64_t at = pool.size();
        pool.append(d_.pool, r.at, r.key_size + r.size);
        r.at = at;
    }
    d_.pool = std::move(pool);
    d_.unused = 0;
}

void HistoryModel::clear() {
    reset(nullptr);
}

int HistoryModel::findBytes(const Bytes &bytes) const {
    for (size_t i = 0; i < d_.rows.size(); ++i) {
        const Row &r = d_.rows[i];
        // Linear scan in which the first match wins.
        if (r.size == bytes.size() && std::memcmp(bytesOf(r), bytes.data(), r.size) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int HistoryModel::findKey(const std::string &key) const {
    if (d_.rows.empty()) {
        return -1;
    }
    const Row &last = d_.rows.back();
    // A fresh time key greater than the last is answered without a scan.
    if (d_.keys_rising && less(keyOf(last), last.key_size, key.data(), key.size())) {
        return -1;
    }
    for (size_t i = 0; i < d_.rows.size(); ++i) {
        const Row &r = d_.rows[i];
        if (r.key_size == key.size() && std::memcmp(keyOf(r), key.data(), r.key_size) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string HistoryModel::key(int row) const {
    // at() throws for a row out of range, whereas cellText returns an empty text.
    const Row &r = d_.rows.at(static_cast<size_t>(row));
    return std::string(keyOf(r), r.key_size);
}

HistoryModel::Bytes HistoryModel::bytes(int row) const {
    const Row &r = d_.rows.at(static_cast<size_t>(row));
    return Bytes(bytesOf(r), bytesOf(r) + r.size);
}

int HistoryModel::lines(int row) const {
    const Row &r = d_.rows.at(static_cast<size_t>(row));
    return std::max<int>(1, static_cast<int>((r.size + kPerLine - 1) / kPerLine));
}

QString HistoryModel::cellText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(d_.rows.size())) {
        return QString();
    }
    const Row &r = d_.rows[static_cast<size_t>(row)];
    if (column == 1) {
        return QString::fromUtf8(keyOf(r), static_cast<int>(r.key_size));
    }
    static const char kDigits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(static_cast<int>(r.size) * 3);
    const uint8_t *b = bytesOf(r);
    for (uint32_t i = 0; i < r.size; ++i) {
        if (i > 0) {
            // A newline comes before every sixteenth byte and a space before the others, so 18
            // bytes show as two lines.
            text += QLatin1Char(i % kPerLine == 0 ? '\n' : ' ');
        }
        text += QLatin1Char(kDigits[b[i] >> 4]);
        text += QLatin1Char(kDigits[b[i] & 0xF]);
    }
    return text;
}

void HistoryModel::setHeader(const QStringList &texts, const QColor &color) {
    header_ = texts;
    header_color_ = color;
    // The columns signalled are always both, however many texts are given.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int HistoryModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(d_.rows.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(d_.rows.size())) {
        return QVariant();
    }
    switch (role) {
        case Qt::DisplayRole:
            return cellText(index.row(), index.column());
        case Qt::DecorationRole:
            // Icon and centring apply to the time column only.
            return index.column() == 1 ? QVariant::fromValue(time_icon_) : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == 1 ? QVariant(int(Qt::AlignCenter)) : QVariant();
        default:
            return QVariant();
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Other orientations, and sections with no text, fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= header_.size()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
        case Qt::DisplayRole:
            return header_.at(section);
        case Qt::ForegroundRole:
            return header_color_.isValid() ? QVariant::fromValue(header_color_) : QVariant();
        case Qt::FontRole: {
            QFont font;
            font.setBold(true);
            return font;
        }
        default:
            return QVariant();
    }
}
