#pragma once

class QPlainTextEdit;

// Keeps a plain text editor as tall as its first lines, between the given numbers of lines,
// each line as tall as the fonts that draw it (a line of Chinese is taller than a Latin one).
void growWithText(QPlainTextEdit *editor, int minimumLines, int maximumLines);
