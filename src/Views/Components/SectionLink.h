#pragma once

#include "Views/Toolkit/TextStyle.h"

#include <QAbstractButton>

class IconLabel;

// A section preview's heading on the dashboard: the section's symbol and title, which
// open the section when clicked or, once focused, on Return, Enter or Space. A button
// to assistive technologies, named by the title.
class SectionLink : public QAbstractButton
{
    Q_OBJECT

public:
    SectionLink(const QString &symbol, const QString &title, TextStyle style, QWidget *parent = nullptr);

    IconLabel *label() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    IconLabel *m_label;
};
