#pragma once

#include <span>

// One row of the Chinese-to-English table; both sides exactly as the screens show them.
struct L10nTableEntry {
    const char16_t *chinese;
    const char16_t *english;
};

// Every row of the table, in source order (generated in l10n_table.cpp).
std::span<const L10nTableEntry> l10nTableEntries();
