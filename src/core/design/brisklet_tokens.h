#pragma once

#include <QLatin1String>

// The named colour roles of the interface, each a "#RRGGBB" text.
struct BriskletTokens {
    QLatin1String accent;
    QLatin1String success;
    QLatin1String warning;
    QLatin1String failure;
    QLatin1String canvas;
    QLatin1String surface;
    QLatin1String surfaceRaised;
    QLatin1String border;
    QLatin1String textPrimary;
    QLatin1String textSecondary;
    QLatin1String textTertiary;

    // The dark palette, the only one every window draws with.
    static const BriskletTokens airyDark;
};

inline constexpr BriskletTokens BriskletTokens::airyDark{
    .accent = QLatin1String("#7E84FF"),
    .success = QLatin1String("#5CD9B8"),
    .warning = QLatin1String("#F0B429"),
    .failure = QLatin1String("#FF6B6B"),
    .canvas = QLatin1String("#101014"),
    .surface = QLatin1String("#181820"),
    .surfaceRaised = QLatin1String("#1B1B20"),
    .border = QLatin1String("#24242E"),
    .textPrimary = QLatin1String("#F0F0F4"),
    .textSecondary = QLatin1String("#8E8E9A"),
    .textTertiary = QLatin1String("#6E6E7A"),
};
