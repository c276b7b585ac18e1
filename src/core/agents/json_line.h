#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// A quick reader of one JSON text, for logs where almost every line is parsed and
// few members are read. It checks the whole text but only points into its bytes,
// decoding just the strings asked for. It takes plain forms only: a text with lone
// surrogate escapes, raw control characters, numbers a double cannot hold, deep
// nesting or bytes that are not UTF-8 is left undecided, as is a read of a member
// whose name appears twice; the caller then asks QJsonDocument, so results match it.
class JsonLine {
public:
    class Value;

    enum class Encoding { unchecked, validUtf8 };

    // None when undecided (including every malformed text). `validUtf8` spares the
    // check for a text already known to be UTF-8.
    static std::optional<JsonLine> parse(QByteArrayView text, Encoding encoding = Encoding::unchecked);

    Value root() const;
    // Set when a read could not be answered exactly; the results read so far are void.
    bool undecided() const { return m_undecided; }

private:
    enum class Kind : quint8 { null, boolean, number, string, array, object };
    struct Node {
        Kind kind = Kind::null;
        bool truth = false;
        bool escaped = false;
        qint32 begin = 0;
        qint32 end = 0;
        // The index after this node's subtree: its next sibling, if any.
        qint32 after = 0;
    };
    class Scanner;

    QByteArrayView m_text;
    std::vector<Node> m_nodes;
    mutable bool m_undecided = false;
};

// A value inside a JsonLine, or undefined; reads follow QJsonValue's defaults.
class JsonLine::Value {
public:
    Value() = default;

    bool isUndefined() const { return m_line == nullptr; }
    bool isObject() const { return is(Kind::object); }
    bool isArray() const { return is(Kind::array); }
    bool isString() const { return is(Kind::string); }
    bool isDouble() const { return is(Kind::number); }
    bool toBool(bool fallback = false) const;
    double toDouble() const;
    QString toString() const;
    // The member of an object; undefined for a missing member or a non-object.
    Value operator[](QLatin1StringView key) const;

    // The elements of an array, in order (none for a non-array).
    class Iterator {
    public:
        Value operator*() const { return Value(m_line, m_index); }
        Iterator &operator++();
        bool operator==(const Iterator &other) const = default;

    private:
        friend class Value;
        Iterator(const JsonLine *line, qint32 index)
            : m_line(line)
            , m_index(index) {}
        const JsonLine *m_line;
        qint32 m_index;
    };
    Iterator begin() const;
    Iterator end() const;

private:
    friend class JsonLine;
    Value(const JsonLine *line, qint32 index)
        : m_line(line)
        , m_index(index) {}
    bool is(Kind kind) const { return m_line && m_line->m_nodes[m_index].kind == kind; }
    const Node &node() const { return m_line->m_nodes[m_index]; }
    QString decoded(const Node &string) const;

    const JsonLine *m_line = nullptr;
    qint32 m_index = 0;
};
