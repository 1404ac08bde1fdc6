#include "catalog/CategoryTable.h"

namespace kv {

const std::array<Category, 9>& CategoryTable()
{
    static const std::array<Category, 9> categories = {{
        {QStringLiteral("Games"), QStringLiteral("Игры"), QStringLiteral("mnuGames"), QStringLiteral("Игры")},
        {QStringLiteral("MobileGames"), QStringLiteral("Мобильные игры"), QStringLiteral("mnuMobileGames"),
         QStringLiteral("Мобильные игры")},
        {QStringLiteral("MobilePhones"), QStringLiteral("Мобильные телефоны"),
         QStringLiteral("mnuMobilePhones"), QStringLiteral("Мобильные телефоны")},
        {QStringLiteral("OS"), QStringLiteral("Операционные системы"), QStringLiteral("mnuOS"),
         QStringLiteral("Операционные системы")},
        {QStringLiteral("Programs"), QStringLiteral("Программы"), QStringLiteral("mnuSoft"),
         QStringLiteral("Программы")},
        // The confirmation's words for these two are capitalised, unlike their captions.
        {QStringLiteral("Tech"), QStringLiteral("Бытовая техника"), QStringLiteral("mnuTech"),
         QStringLiteral("Бытовая Техника")},
        {QStringLiteral("WebSites"), QStringLiteral("Веб-сайты"), QStringLiteral("mnuWebSites"),
         QStringLiteral("Веб-Сайты")},
        {QStringLiteral("Movie"), QStringLiteral("Фильмы"), QStringLiteral("mnuMovie"),
         QStringLiteral("Фильмы")},
        {QStringLiteral("Other"), QStringLiteral("Разное"), QStringLiteral("mnuOther"),
         QStringLiteral("Разное")},
    }};
    return categories;
}

const Category* CategoryByTable(const QString& table)
{
    for (const Category& category : CategoryTable()) {
        if (category.table == table)
            return &category;
    }
    return nullptr;
}

const Category* CategoryByDisplay(const QString& display)
{
    for (const Category& category : CategoryTable()) {
        if (category.display == display)
            return &category;
    }
    return nullptr;
}

} // namespace kv
