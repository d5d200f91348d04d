// HistoryModel: the send history as a two-column table model (data, time).
// A history has no size limit, so each row is held as its time key and bytes
// in one shared pool, and the cell texts are made when a view asks for them:
// filling is one pass without an object per cell, adding is one inserted row.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using Bytes = std::vector<uint8_t>;

    // Key then bytes, at `at` in the pool.
    struct Row {
        uint64_t at;
        uint32_t key_size;
        uint32_t size;
    };
    // The rows of a history with their shared pool, built apart from any
    // model: a long history is built on a worker and handed to the model.
    struct Rows {
        // The mapping's members, in its order (time key to a list of byte
        // values), in one pass, with room for as many rows again.
        static Rows build(const nlohmann::ordered_json *mapping);
        void push(const char *key, size_t key_size, const uint8_t *bytes, size_t size);
        void count(const Row &r, bool add);

        std::vector<Row> rows;
        std::string pool;
        size_t unused = 0;                // pool bytes of removed rows
        std::vector<size_t> line_counts;  // rows by line count
        // While every key is greater than the one before (time keys of sends
        // in order), a new key greater than the last cannot be there already.
        bool keys_rising = true;
    };

    explicit HistoryModel(QObject *parent = nullptr);

    // The rows become the mapping's members (see Rows::build).
    void reset(const nlohmann::ordered_json *mapping);
    // The rows become these, as a reset of the model.
    void adopt(Rows &&rows);
    void append(const std::string &key, const Bytes &bytes);
    void removeAt(int row);
    // Removes the rows marked in `doomed` (one flag per row) in one pass, as
    // a reset of the model.
    void removeRows(const std::vector<bool> &doomed);
    void clear();

    // Row of the entry with these bytes or this key; -1 when there is none.
    int findBytes(const Bytes &bytes) const;
    int findKey(const std::string &key) const;

    std::string key(int row) const;
    Bytes bytes(int row) const;
    // Lines of sixteen bytes the data cell of the row shows (at least one).
    int lines(int row) const;
    // The line count most rows have (1 when there are none), and whether
    // some row has another.
    int commonLines() const;
    bool linesDiffer() const;
    QString cellText(int row, int column) const;

    void setHeader(const QStringList &texts, const QColor &color);
    void setTimeIcon(const QIcon &icon) { time_icon_ = icon; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const char *keyOf(const Row &r) const { return d_.pool.data() + r.at; }
    const uint8_t *bytesOf(const Row &r) const {
        return reinterpret_cast<const uint8_t *>(d_.pool.data() + r.at + r.key_size);
    }
    void compactIfSparse();
    // Room for as many rows again as there are, so that the rows added
    // while the program runs do not copy a long history's rows or pool.
    void makeRoom();

    Rows d_;
    QStringList header_;
    QColor header_color_;
    QIcon time_icon_;
};
