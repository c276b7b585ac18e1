/*
 * Appends JSON text piece by piece to the caller's buffer, keeping whatever it already holds. A
 * revision nests its idea, and both send ids and numbers through the same helpers, while idea text
 * goes through JsonWriter for quoting. Member names are literals that carry their own commas, so
 * the order of the append calls fixes the member order.
 */
#include "sync/sync_json_writer.h"

#include "codex/json_writer.h"

#include <QLocale>

namespace SyncJsonWriter {

void appendUuid(QByteArray &out, const QUuid &uuid) {
    // "8-4-4-4-12" upper-case hex digits of the 16 bytes, in order.
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = uuid.toRfc4122();
    // Room for 36 characters and two quotes; there is no terminator, so the append below passes
    // the length.
    char text[38];
    char *p = text;
    *p++ = '"';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            *p++ = '-';
        }
        // Unsigned, because a signed byte of 0x80 or more would shift to a negative index. 0xA5
        // gives 10 and 5, written as "A5".
        const auto byte = static_cast<unsigned char>(bytes[i]);
        *p++ = hex[byte >> 4];
        *p++ = hex[byte & 0xF];
    }
    *p++ = '"';
    out.append(text, p - text);
}

void appendNumber(QByteArray &out, double value) {
    // The value must be finite: JSON has no form for NaN or infinity.
    out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void appendIdea(QByteArray &out, const SharedIdea &idea) {
    out.append("{\"id\":");
    appendUuid(out, idea.id);
    out.append(",\"text\":");
    JsonWriter::appendString(out, idea.text);
    out.append(",\"createdAt\":");
    appendNumber(out, SharedIdea::referenceSeconds(idea.createdAt));
    out.append(",\"updatedAt\":");
    appendNumber(out, SharedIdea::referenceSeconds(idea.updatedAt));
    out.append(idea.archived ? ",\"archived\":true}" : ",\"archived\":false}");
}

void appendRevision(QByteArray &out, const IdeaRevision &revision) {
    out.append("{\"id\":");
    appendUuid(out, revision.id);
    out.append(",\"deviceID\":");
    appendUuid(out, revision.deviceID);
    out.append(",\"parents\":[");
    for (qsizetype i = 0; i < revision.parents.size(); ++i) {
        if (i > 0) {
            out.append(',');
        }
        appendUuid(out, revision.parents.at(i));
    }
    out.append("],\"idea\":");
    appendIdea(out, revision.idea);
    out.append('}');
}

} // namespace SyncJsonWriter
