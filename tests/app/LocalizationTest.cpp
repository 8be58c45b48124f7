/*
 * Checks, locale by locale, that the delegate accepts the Chinese and English ones and loads their
 * four editing-menu labels, that two loads of one locale compare equal, and that German and
 * Japanese are refused; it then reads one key in each language directly and checks that a fresh
 * delegate asks for no reload.
 */
#include "framework/localization/CupertinoLocalizationsDelegate.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalizationTest, ChineseAndEnglishLocalesGetTheirLabelsAndOthersAreRefused)
{
    struct Case {
        const char *locale;
        bool supported;
        QStringList labels;
    };
    const QStringList zh = {"复制", "剪切", "粘贴", "选择全部"};
    const QStringList en = {"Copy", "Cut", "Paste", "Select all"};
    // Three Chinese and two English regions each expect their language's labels.
    const std::vector<Case> cases = {
        {"zh_CN", true, zh}, {"zh_CH", true, zh}, {"zh_TW", true, zh},
        {"en_US", true, en}, {"en_GB", true, en}, {"de_DE", false, {}}, {"ja_JP", false, {}},
    };
    for (const Case &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(CupertinoLocalizationsDelegate::isSupported(locale), c.supported) << c.locale;
        // A refused locale has no labels to compare.
        if (!c.supported)
            continue;
        const DefaultCupertinoLocalizations texts = CupertinoLocalizationsDelegate::load(locale);
        EXPECT_EQ((QStringList{texts.copyButtonLabel(), texts.cutButtonLabel(), texts.pasteButtonLabel(),
                               texts.selectAllButtonLabel()}),
                  c.labels)
            << c.locale;
        // A second load of the same locale gives texts equal to the first.
        EXPECT_TRUE(texts == CupertinoLocalizationsDelegate::load(locale));
    }
    EXPECT_EQ(DefaultCupertinoLocalizations("zh").get("today"), QStringLiteral("今天"));
    EXPECT_EQ(DefaultCupertinoLocalizations("en").get("alert"), QStringLiteral("Alert"));
    EXPECT_FALSE(CupertinoLocalizationsDelegate::shouldReload(CupertinoLocalizationsDelegate()));
}

} // namespace
