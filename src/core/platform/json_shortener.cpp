/*
 * Shortens the strings of a JSON text with a state machine that takes one byte at a time. State,
 * unit count and partial escape live in members, so a piece may end anywhere, even inside an
 * escape or a character. Output goes through append(), which enforces the size limit, and result()
 * hands over what has been copied so far.
 */
#include "platform/json_shortener.h"

JsonShortener::JsonShortener(qsizetype stringUnits, qsizetype outputLimit)
    : m_stringUnits(stringUnits)
    , m_outputLimit(outputLimit) {}

void JsonShortener::append(QByteArrayView bytes) {
    if (m_output.size() + bytes.size() > m_outputLimit) {
        // The flag is never cleared: feed() stops copying and result() gives none from here on, so
        // a copy with a gap is never handed out.
        m_overflow = true;
        return;
    }
    m_output.append(bytes);
}

void JsonShortener::feed(QByteArrayView bytes) {
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    while (at < end && !m_overflow) {
        const char c = *at;
        const auto byte = static_cast<unsigned char>(c);
        switch (m_state) {
        case State::between:
            // The opening quote is also copied, by the whitespace test below.
            if (c == '"') {
                m_state = State::kept;
                m_units = 0;
            }
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                append(QByteArrayView(at, 1));
            }
            ++at;
            break;
        case State::kept: {
            if (c == '"') {
                append("\"");
                m_state = State::between;
                ++at;
                break;
            }
            if (c == '\\') {
                // The backslash is held back until the whole escape is known to fit; otherwise the
                // copy could end in half an escape.
                m_state = State::keptEscape;
                ++at;
                break;
            }
            // A continuation byte belongs to a lead byte already copied; a four-byte
            // character is two code units.
            const qsizetype units = (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
            // With a limit of 1, a two-byte character passes whole: its lead byte counts 1, its
            // continuation byte 0. The next character makes 2 and starts the dropping.
            if (m_units + units > m_stringUnits) {
                // `at` stays put, so the dropped state consumes this byte.
                m_state = State::dropped;
                break;
            }
            m_units += units;
            append(QByteArrayView(at, 1));
            ++at;
            break;
        }
        case State::keptEscape:
            if (c == 'u') {
                m_state = State::keptHex;
                m_hexCount = 0;
            } else if (m_units + 1 > m_stringUnits) {
                m_state = State::dropped;
            } else {
                const char escape[] = {'\\', c};
                append(QByteArrayView(escape, 2));
                ++m_units;
                m_state = State::kept;
            }
            ++at;
            break;
        case State::keptHex: {
            m_hex[m_hexCount++] = c;
            ++at;
            if (m_hexCount < 4) {
                break;
            }
            bool ok = false;
            const uint value = QByteArray(m_hex, 4).toUInt(&ok, 16);
            // A high surrogate is kept only with room for the low one after it.
            const qsizetype room = ok && value >= 0xD800 && value <= 0xDBFF ? 2 : 1;
            // With a limit of 5 and 4 units copied, a high surrogate needs 4 + 2 and is dropped;
            // with 3 copied it fits, and its low half then takes the fifth unit.
            if (m_units + room > m_stringUnits) {
                m_state = State::dropped;
                break;
            }
            append("\\u");
            append(QByteArrayView(m_hex, 4));
            ++m_units;
            m_state = State::kept;
            break;
        }
        case State::dropped:
            while (at < end && *at != '"' && *at != '\\') {
                ++at;
            }
            if (at < end) {
                if (*at == '"') {
                    // The closing quote is copied even for a cut string, which keeps the output's
                    // quotes paired.
                    append("\"");
                    m_state = State::between;
                } else {
                    m_state = State::droppedEscape;
                }
                ++at;
            }
            break;
        case State::droppedEscape:
            // Skipping the escaped character keeps an escaped quote from ending the string early.
            m_state = State::dropped;
            ++at;
            break;
        }
    }
}

std::optional<QByteArray> JsonShortener::result() const {
    if (m_overflow) {
        return std::nullopt;
    }
    return m_output;
}
