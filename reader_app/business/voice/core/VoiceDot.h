#pragma once

#include <QString>

#include <optional>

// The voice list's usage events.
class VoiceDot {
public:
    // The voice list was opened; oid: the book.
    static void evtkExposeVoiceChooseInVoiceChoose(const std::optional<QString> &oid);
    // ev: "1" a voice chosen, "2" a demo started; od: the voice; og: the row it stands in;
    // oid: the book.
    static void evtkClickVoiceInVoiceChoose(const QString &ev, const std::optional<QString> &od,
                                            const std::optional<QString> &og, const std::optional<QString> &oid);
    // The guide's listen picture played the voice's demo.
    static void evtkClickVoiceInGuideBar(const std::optional<QString> &od);
    static void evtkClickCloseInGuideBar();
};
