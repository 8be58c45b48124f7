/*
 * Defines the one table that HomeMainPageState reads both to make and to register the main page's
 * view models. Row order is the order initState passes members to the registry, so it decides
 * which view model answers broadcasts and lookups first. madeAt only orders the construction of
 * page rows; application rows carry 0 because the providers make them. Page rows hold factories
 * that build a new instance on each call, so every page state gets its own.
 */
#include "business/home/main/HomeMainViewModels.h"

#include "business/home/main/base/appearance/AppearanceViewModel.h"
#include "business/home/main/base/hardware/HardWareViewModel.h"
#include "business/home/main/base/shortcut/ShortcutViewModel.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/guide/GuideViewModel.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/floatButton/FloatButtonViewModel.h"
#include "business/home/main/modules/praiseGuide/PraiseGuideViewModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"
#include "business/home/main/modules/resetChapter/ResetChapterViewModel.h"
#include "business/home/main/modules/rightSidebar/RightSidebarViewModel.h"
#include "business/home/main/modules/search/SearchViewModel.h"
#include "business/home/main/modules/scrollPosition/ScrollPositionViewModel.h"
#include "business/home/main/modules/settings/SettingsViewModel.h"
#include "business/home/main/modules/settings/SettingsVoiceViewModel.h"
#include "business/home/main/modules/sleep/SleepReminderViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "business/home/main/modules/textFilter/TextFilterViewModel.h"
#include "business/home/main/modules/update/VersionUpdateViewModel.h"
#include "business/home/main/modules/userInfo/UserInfoViewModel.h"
#include "business/home/main/titleBar/TitleBarViewModel.h"
#include "business/home/main/welcome/WelcomeViewModel.h"

// Built once, on first call, as a function-local static and returned by reference, so entry
// addresses stay the same for the rest of the run; HomeMainPageState keys its made view models by
// those addresses.
const HomeMainViewModels::Table &HomeMainViewModels::table()
{
    // One row per view model, in registration order:
    //   page: RightSidebarViewModel (made 1st), SearchViewModel (2), SettingsViewModel (3),
    //         ChapterViewModel (4), FloatButtonViewModel (5), FileManageViewModel (7),
    //         WelcomeViewModel (6), TitleBarViewModel (9), UserInfoViewModel (10),
    //         ScrollPositionViewModel (12);
    //   application: SpeechViewModel, AppThemeViewModel, AppearanceViewModel,
    //         ReaderProgressViewModel, ReaderDataViewModel, ReaderViewModel,
    //         SettingsVoiceViewModel, HardWareViewModel, ShortcutViewModel, PraiseGuideViewModel,
    //         SleepReminderViewModel, TextFilterViewModel, ResetChapterViewModel;
    //   made but not registered: GuideViewModel (8), VersionUpdateViewModel (11).
    // A module joins with one row in its place, such as `page<SearchViewModel>(2),` or
    // `application<SpeechViewModel>(),` or `pageOnly<GuideViewModel>(8),`.
    static const Table rows = {
        page<RightSidebarViewModel>(1),
        page<SearchViewModel>(2),
        page<SettingsViewModel>(3),
        page<ChapterViewModel>(4),
        page<FloatButtonViewModel>(5),
        page<FileManageViewModel>(7),
        page<WelcomeViewModel>(6),
        page<TitleBarViewModel>(9),
        page<UserInfoViewModel>(10),
        page<ScrollPositionViewModel>(12),
        application<SpeechViewModel>(),
        application<AppThemeViewModel>(),
        application<AppearanceViewModel>(),
        application<ReaderProgressViewModel>(),
        application<ReaderDataViewModel>(),
        application<ReaderViewModel>(),
        application<SettingsVoiceViewModel>(),
        application<HardWareViewModel>(),
        application<ShortcutViewModel>(),
        application<PraiseGuideViewModel>(),
        application<SleepReminderViewModel>(),
        application<TextFilterViewModel>(),
        application<ResetChapterViewModel>(),
        pageOnly<GuideViewModel>(8),
        pageOnly<VersionUpdateViewModel>(11),
    };
    // Every call returns these same rows. A row added here is registered at its place in the list,
    // and a page row's madeAt decides where it falls in construction, with ties kept in row order.
    return rows;
}
