/*
 * Hands out the chooser, the main schema list and the loading hooks, so that schema code reaches
 * windows and engine only through interfaces. Two shared pointers start at null objects, and the
 * setters swap them, so a getter has an object to return before anything is installed.
 */
#include "schema/shemaports.h"

#include "schema/mainformport.h"

namespace {

class NullChooser final : public SchemaChooserPort {
public:
    qint32 chooseSchema() override { return 0; }
};

class NullHooks final : public SchemaLoadHooks {
public:
    bool ConnectDest() override { return false; }
    void ShowShemaInfo() override {}
    void PrepareConvertOnce() override {}
};

class MainSchemaList final : public SchemaListPort {
public:
    void Clear() override { objMainForm().clearSchemaList(); }
    void AddItem(const QString &text, qint32 itemData) override
    {
        objMainForm().addSchemaListItem(text, itemData);
    }
};

NullChooser nullChooser;
// Not owned: whoever installs an object resets it with nullptr before destroying it.
SchemaChooserPort *currentChooser = &nullChooser;
NullHooks nullHooks;
SchemaLoadHooks *currentHooks = &nullHooks;

}  // namespace

SchemaChooserPort &shemaChooser()
{
    return *currentChooser;
}

void setSchemaChooser(SchemaChooserPort *chooser)
{
    currentChooser = chooser ? chooser : &nullChooser;
}

SchemaListPort &mainSchemaList()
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
