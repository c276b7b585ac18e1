#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Copies a JSON text handed over in pieces, keeping of every string only its first
// `stringUnits` UTF-16 code units, so a text too large to hold can still be read for its
// shape and the start of its strings. A string is cut between two characters, never
// inside an escape or a UTF-8 sequence; whitespace between tokens is left out. A JSON
// text goes in, a JSON text comes out; the copy of anything else is for a parser to refuse.
class JsonShortener {
public:
    JsonShortener(qsizetype stringUnits, qsizetype outputLimit);

    void feed(QByteArrayView bytes);
    // The copy; none when it grew past `outputLimit` bytes.
    std::optional<QByteArray> result() const;

private:
    enum class State {
        between,    // outside any string
        kept,       // in a string, copying
        keptEscape, // after a backslash in a copied string
        keptHex,    // in the four digits of a copied \u escape
        dropped,    // in a string past its kept length
        droppedEscape,
    };

    void append(QByteArrayView bytes);

    qsizetype m_stringUnits;
    qsizetype m_outputLimit;
    QByteArray m_output;
    bool m_overflow = false;
    State m_state = State::between;
    qsizetype m_units = 0; // code units of the current string copied so far
    char m_hex[4] = {};    // a \u escape's digits, held until it is whole
    int m_hexCount = 0;
};
