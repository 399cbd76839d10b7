#pragma once
#include "../units/UnitsFixture.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/RefCaches.h"
#include "platformui/Modal.h"
#include "unitpickers/UnitNodeTree.h"
#include "units/UnitTree.h"

#include <QDialog>
#include <QPushButton>
#include <functional>

// The demo unit tree with the start-up's caches and window colours loaded (summary units red) and
// 1101 as the current unit.
class PickersTest : public UnitsTest {
protected:
    static constexpr int kRed = 255, kBlack = 0;

    void SetUp() override
    {
        UnitsTest::SetUp();
        WriteIni(StandardIni().replace(QStringLiteral("CellCollectFontColor=0,0,255"),
                                       QStringLiteral("CellCollectFontColor=255,0,0")));
        ReadWindowColours();
        ASSERT_TRUE(InitReportSet());
        ASSERT_TRUE(InitGlobalSysConfig());
        MakeCurrent(QStringLiteral("1101"));
    }

    // Shows a dialog as an opener does; act plays the user on it (and on any dialog it opens in
    // turn). A dialog still open afterwards is cancelled. Gives the dialog's result.
    static int Drive(QDialog& dialog, const std::function<void(QDialog&)>& act)
    {
        ScopedModalRunner runner([&](QDialog& d) {
            d.show();
            act(d);
            if (d.isVisible()) d.reject();
            return d.result();
        });
        return ShowModal(dialog);
    }

    static void Click(QDialog& d, const char* button)
    {
        auto* b = d.findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }

    // Every node in the order added, as code or code<parent code.
    static QStringList Shape(const UnitNodeTree& tree)
    {
        QStringList nodes;
        for (const QTreeWidgetItem* n : tree.Nodes())
            nodes << UnitNodeTree::Code(n) + (n->parent() ? QLatin1Char('<') + UnitNodeTree::Code(n->parent()) : QString());
        return nodes;
    }

    static QTreeWidgetItem* Node(const UnitNodeTree& tree, const QString& code)
    {
        return tree.Find(UnitNodeTree::KeyOf(code));
    }

    static int RedOf(const QTreeWidgetItem* node) { return node->foreground(0).color().red(); }
};
