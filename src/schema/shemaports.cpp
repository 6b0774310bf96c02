#include "schema/shemaports.h"

#include "schema/mainformport.h"

namespace {

class NullChooser final : public ShemaChooserPort {
public:
    qint32 chooseShema() override { return 0; }
};

class NullHooks final : public SchemaLoadHooks {
public:
    bool ConnectDest() override { return false; }
    void ShowShemaInfo() override {}
    void PrepareConvertOnce() override {}
};

class MainSchemaList final : public ShemaListPort {
public:
    void Clear() override { objMainForm().clearSchemaList(); }
    void AddItem(const QString &text, qint32 itemData) override
    {
        objMainForm().addSchemaListItem(text, itemData);
    }
};

NullChooser nullChooser;
ShemaChooserPort *currentChooser = &nullChooser;
NullHooks nullHooks;
SchemaLoadHooks *currentHooks = &nullHooks;

}  // namespace

ShemaChooserPort &shemaChooser()
{
    return *currentChooser;
}

void setSchemaChooser(ShemaChooserPort *chooser)
{
    currentChooser = chooser ? chooser : &nullChooser;
}

ShemaListPort &mainShemaList()
{
    static MainSchemaList list;
    return list;
}

SchemaLoadHooks &shemaLoadHooks()
{
    return *currentHooks;
}

void setSchemaLoadHooks(SchemaLoadHooks *hooks)
{
    currentHooks = hooks ? hooks : &nullHooks;
}
