#pragma once

#include <QString>

#include <array>

// One note template of the capture editor's template menu.
struct CaptureTemplate {
    QString menuTitle; // a text-table key
    QString mandarin;
    QString english;
};

const std::array<CaptureTemplate, 3> &captureTemplates();

// The draft after inserting `templateText`: a blank draft is replaced, otherwise the template
// follows the text after a blank line (or directly when the text already ends with a line feed).
QString insertTemplate(const QString &draft, const QString &templateText);
