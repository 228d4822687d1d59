#pragma once

#include <QWidget>

// The notice that the app shows sample data because the backend cannot be reached.
class OfflineBanner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int padding = 10;
    static constexpr qreal cornerRadius = 10;
    static constexpr qreal backgroundOpacity = 0.18;

    explicit OfflineBanner(QWidget *parent = nullptr);

    static QString text();

protected:
    void paintEvent(QPaintEvent *event) override;
};
