#include "schema/shemaports.h"

#include "schema/mainformport.h"

namespace {

class NullChooser final : public ShemaChooserPort {
public:
    qint32 chooseShema() override { return 0; }
};

class NullHooks final : public ShemaLoadHooks {
public:
    bool ConnectDest() override { return false; }
    void ShowShemaInfo() override {}
    void PrepareConvertOnce() override {}
};

class MainShemaList final : public ShemaListPort {
public:
    void Clear() override { objMainForm().clearShemaList(); }
    void AddItem(const QString &text, qint32 itemData) override
    {
        objMainForm().addShemaListItem(text, itemData);
    }
};

NullChooser nullChooser;
ShemaChooserPort *currentChooser = &nullChooser;
NullHooks nullHooks;
ShemaLoadHooks *currentHooks = &nullHooks;

}  // namespace

ShemaChooserPort &shemaChooser()
{
    return *currentChooser;
}

void setShemaChooser(ShemaChooserPort *chooser)
{
    currentChooser = chooser ? chooser : &nullChooser;
}

ShemaListPort &mainShemaList()
{
    static MainShemaList list;
    return list;
}

ShemaLoadHooks &shemaLoadHooks()
{
    return *currentHooks;
}

void setShemaLoadHooks(ShemaLoadHooks *hooks)
{
    currentHooks = hooks ? hooks : &nullHooks;
}
