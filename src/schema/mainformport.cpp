/*
 * Holds the pointer behind objMainForm, which starts at a static null form. That form remembers
 * only the caption and the progress value, and showing the progress sets the value back to zero.
 */
#include "schema/mainformport.h"

namespace {

class NullMainForm final : public MainFormPort {
public:
    QString caption() const override { return m_caption; }
    void setCaption(const QString &caption) override { m_caption = caption; }
    void DrawInfo() override {}
    void DrawMenu(int) override {}
    void SortByProirity() override {}
    void ShowStatusProgress(const QString &, qint16) override { m_progress = 0; }
    void HideStatusProgress() override {}
    double progressValue() const override { return m_progress; }
    void setProgressValue(double value) override { m_progress = value; }
    void clearSchemaList() override {}
    void addSchemaListItem(const QString &, qint32) override {}
    void setSchemaListText(const QString &) override {}
    void doEvents() override {}

private:
    QString m_caption;
    double m_progress = 0;
};

NullMainForm nullForm;
MainFormPort *currentForm = &nullForm;

}  // namespace

MainFormPort &objMainForm()
{
    return *currentForm;
}

void setMainForm(MainFormPort *form)
{
    // The form's destructor does not reset this pointer, so pass nullptr before an installed form
    // goes away.
    currentForm = form ? form : &nullForm;
}
