// pbInfo: the information panel at the left of the work area: a title, the
// schema name in bold and the number of objects, over a drawn background.
#pragma once

#include <QWidget>

class QLabel;

class InfoPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 3045;  // twips

    explicit InfoPanel(QWidget *parent = nullptr);

    QLabel *lblTitle() const { return m_title; }
    // lblInfo(0) the schema name, lblInfo(7) the object count.
    QLabel *lblInfo(int index) const;

    // Sizes the labels to their texts in the font in use (after a text changes).
    void relayout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_name;
    QLabel *m_count;
};
