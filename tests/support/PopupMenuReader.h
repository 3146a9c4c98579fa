#pragma once
// Reads a juce::PopupMenu into rows, through PopupMenu::MenuItemIterator, for menu tests.
// A row's path joins the texts from the top menu with ">", a section header's text included
// ("Factory>Init>Keys>Lead"); separators are "-" and headers "[text]" in their menu.

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <string>
#include <vector>

namespace tavrin::test
{
struct MenuRow
{
    std::string path;
    std::string text;
    std::string parent;  // path of the menu holding the row, "" for the top menu
    int depth = 0;
    int id = 0;
    bool ticked = false;
    bool enabled = false;
    bool submenu = false;
};

inline void ReadMenuInto(const juce::PopupMenu& menu, const std::string& parent, int depth,
                         std::vector<MenuRow>& rows)
{
    std::string section;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuRow row;
        row.parent = parent;
        row.depth = depth;
        const std::string prefix = parent.empty() ? "" : parent + ">";
        if (item.isSeparator)
        {
            section.clear();
            row.text = row.path = "-";
            rows.push_back(row);
            continue;
        }
        if (item.isSectionHeader)
        {
            section = item.text.toStdString();
            row.text = row.path = "[" + section + "]";
            rows.push_back(row);
            continue;
        }
        row.text = item.text.toStdString();
        row.path = prefix + (section.empty() ? "" : section + ">") + row.text;
        row.id = item.itemID;
        row.ticked = item.isTicked;
        row.enabled = item.isEnabled;
        row.submenu = item.subMenu != nullptr;
        rows.push_back(row);
        if (item.subMenu != nullptr)
            ReadMenuInto(*item.subMenu, row.path, depth + 1, rows);
    }
}

inline std::vector<MenuRow> ReadMenu(const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    ReadMenuInto(menu, "", 0, rows);
    return rows;
}

// Texts of the rows directly in the menu at `parent` ("" for the top menu).
inline std::vector<std::string> MenuTexts(const std::vector<MenuRow>& rows, const std::string& parent = "")
{
    std::vector<std::string> texts;
    for (const auto& r : rows)
        if (r.parent == parent)
            texts.push_back(r.text);
    return texts;
}

inline const MenuRow* FindRow(const std::vector<MenuRow>& rows, const std::string& path)
{
    for (const auto& r : rows)
        if (r.path == path)
            return &r;
    return nullptr;
}
}  // namespace tavrin::test
