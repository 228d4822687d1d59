#pragma once

#include <QString>

#include <optional>

// One dashboard figure; every text is display-ready.
struct Metric
{
    QString id;
    QString label;
    QString value;
    std::optional<QString> detail;

    friend bool operator==(const Metric &, const Metric &) = default;
};
