#include "history_model.h"

#include <QFont>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPerLine = 16;

bool less(const char *a, size_t an, const char *b, size_t bn) {
    const int c = std::memcmp(a, b, std::min(an, bn));
    return c < 0 || (c == 0 && an < bn);
}

}  // namespace

HistoryModel::HistoryModel(QObject *parent) : QAbstractTableModel(parent) {}

void HistoryModel::push(const char *key, size_t key_size, const uint8_t *bytes, size_t size) {
    if (!rows_.empty()) {
        const Row &last = rows_.back();
        keys_rising_ = keys_rising_ && less(keyOf(last), last.key_size, key, key_size);
    }
    rows_.push_back({pool_.size(), static_cast<uint32_t>(key_size), static_cast<uint32_t>(size)});
    pool_.append(key, key_size);
    pool_.append(reinterpret_cast<const char *>(bytes), size);
    count(rows_.back(), true);
}

void HistoryModel::count(const Row &r, bool add) {
    const size_t lines = std::max<size_t>(1, (r.size + kPerLine - 1) / kPerLine);
    if (lines >= line_counts_.size()) {
        line_counts_.resize(lines + 1, 0);
    }
    if (add) {
        ++line_counts_[lines];
    } else {
        --line_counts_[lines];
    }
}

void HistoryModel::makeRoom() {
    rows_.reserve(2 * rows_.size() + 16);
    pool_.reserve(2 * pool_.size() + 1024);
}

int HistoryModel::commonLines() const {
    int common = 1;
    size_t most = 0;
    for (size_t lines = 1; lines < line_counts_.size(); ++lines) {
        if (line_counts_[lines] > most) {
            most = line_counts_[lines];
            common = static_cast<int>(lines);
        }
    }
    return common;
}

bool HistoryModel::linesDiffer() const {
    return std::count_if(line_counts_.begin(), line_counts_.end(), [](size_t n) { return n > 0; }) >
           1;
}

void HistoryModel::reset(const nlohmann::ordered_json *mapping) {
    beginResetModel();
    rows_.clear();
    pool_.clear();
    line_counts_.clear();
    unused_ = 0;
    keys_rising_ = true;
    if (mapping != nullptr && mapping->is_object()) {
        size_t pool = 0;
        for (const auto &item : mapping->items()) {
            pool += item.key().size() + (item.value().is_array() ? item.value().size() : 0);
        }
        // Room for as many rows again, made now: unused room is not touched,
        // and growing a long history's lists later would copy them.
        rows_.reserve(2 * mapping->size() + 16);
        pool_.reserve(2 * pool + 1024);
        Bytes bytes;
        for (const auto &item : mapping->items()) {
            bytes.clear();
            if (item.value().is_array()) {
                for (const auto &b : item.value()) {
                    if (b.is_number_integer()) {
                        bytes.push_back(static_cast<uint8_t>(
                            std::clamp<long long>(b.get<long long>(), 0, 255)));
                    }
                }
            }
            push(item.key().data(), item.key().size(), bytes.data(), bytes.size());
        }
    }
    endResetModel();
}

void HistoryModel::append(const std::string &key, const Bytes &bytes) {
    const int row = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), row, row);
    if (rows_.size() == rows_.capacity() ||
        pool_.size() + key.size() + bytes.size() > pool_.capacity()) {
        makeRoom();
    }
    push(key.data(), key.size(), bytes.data(), bytes.size());
    endInsertRows();
}

void HistoryModel::removeAt(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    const Row &r = rows_[static_cast<size_t>(row)];
    unused_ += r.key_size + r.size;
    count(r, false);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    compactIfSparse();
}

void HistoryModel::removeRows(const std::vector<bool> &doomed) {
    beginResetModel();
    size_t kept = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (i < doomed.size() && doomed[i]) {
            unused_ += rows_[i].key_size + rows_[i].size;
            count(rows_[i], false);
        } else {
            rows_[kept++] = rows_[i];
        }
    }
    rows_.resize(kept);
    compactIfSparse();
    endResetModel();
}

void HistoryModel::compactIfSparse() {
    if (unused_ < 4096 || unused_ * 2 < pool_.size()) {
        return;
    }
    std::string pool;
    pool.reserve(2 * (pool_.size() - unused_) + 1024);
    for (Row &r : rows_) {
        const uint64_t at = pool.size();
        pool.append(pool_, r.at, r.key_size + r.size);
        r.at = at;
    }
    pool_ = std::move(pool);
    unused_ = 0;
}

void HistoryModel::clear() {
    reset(nullptr);
}

int HistoryModel::findBytes(const Bytes &bytes) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row &r = rows_[i];
        if (r.size == bytes.size() && std::memcmp(bytesOf(r), bytes.data(), r.size) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int HistoryModel::findKey(const std::string &key) const {
    if (rows_.empty()) {
        return -1;
    }
    const Row &last = rows_.back();
    if (keys_rising_ && less(keyOf(last), last.key_size, key.data(), key.size())) {
        return -1;
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row &r = rows_[i];
        if (r.key_size == key.size() && std::memcmp(keyOf(r), key.data(), r.key_size) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string HistoryModel::key(int row) const {
    const Row &r = rows_.at(static_cast<size_t>(row));
    return std::string(keyOf(r), r.key_size);
}

HistoryModel::Bytes HistoryModel::bytes(int row) const {
    const Row &r = rows_.at(static_cast<size_t>(row));
    return Bytes(bytesOf(r), bytesOf(r) + r.size);
}

int HistoryModel::lines(int row) const {
    const Row &r = rows_.at(static_cast<size_t>(row));
    return std::max<int>(1, static_cast<int>((r.size + kPerLine - 1) / kPerLine));
}

QString HistoryModel::cellText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return QString();
    }
    const Row &r = rows_[static_cast<size_t>(row)];
    if (column == 1) {
        return QString::fromUtf8(keyOf(r), static_cast<int>(r.key_size));
    }
    static const char kDigits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(static_cast<int>(r.size) * 3);
    const uint8_t *b = bytesOf(r);
    for (uint32_t i = 0; i < r.size; ++i) {
        if (i > 0) {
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
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int HistoryModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return QVariant();
    }
    switch (role) {
        case Qt::DisplayRole:
            return cellText(index.row(), index.column());
        case Qt::DecorationRole:
            return index.column() == 1 ? QVariant::fromValue(time_icon_) : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == 1 ? QVariant(int(Qt::AlignCenter)) : QVariant();
        default:
            return QVariant();
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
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
