#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

// One symbol drawn at a fixed size, in the text colour unless given a tint.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString &name, int size, QWidget *parent = nullptr);

    // The size a symbol takes beside text in `font`: one line high.
    static int sizeFor(const QFont &font);

    QString name() const;
    int symbolSize() const;
    void setTint(std::optional<QColor> tint);
    // Without a tint: the secondary text colour instead of the primary one.
    void setSecondary(bool secondary);
    // The colour the symbol is drawn in now.
    QColor effectiveTint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    std::optional<QColor> m_tint;
    bool m_secondary = false;
};
