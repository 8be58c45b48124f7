#pragma once

#include "base/tts/TTSSpeaker.h"
#include "base/tts/TTSTask.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// Where a task's audio source comes from: the system synthesiser or the cloud.
class TTSPlatform {
public:
    virtual ~TTSPlatform() = default;

    // The splitter's padding for this platform's tasks.
    virtual int getTaskMaxPaddingLength() const = 0;
    // Later, the task's audio source: a URL for the cloud, an empty text for the system
    // synthesiser; none when the load was dropped because a newer task started loading. A
    // failure is thrown (a RequestError carries the server's code and message).
    virtual QCoro::Task<std::optional<QString>> loadTask(std::shared_ptr<TTSTask> task,
                                                         std::shared_ptr<const TTSSpeaker> speaker) = 0;
};
