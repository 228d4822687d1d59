#pragma once

#include "Services/AppUpdate.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QPushButton;

// Tells that a newer version exists and offers to open its download page. The
// address is fixed when the banner is built.
class UpdateBanner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr int spacing = 12;
    static constexpr qreal cornerRadius = 12;
    static constexpr qreal backgroundOpacity = 0.12;

    explicit UpdateBanner(const AppUpdate &update, QWidget *parent = nullptr);

    static QString title(const QString &version);
    // The address the button opens; none when there is no button.
    const std::optional<QUrl> &target() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QUrl> m_target;
};
