#pragma once

#include <QCoroTask>
#include <QString>

// The request for the audio of one cloud task.
class TTSRequestApi {
public:
    // Later, the URL of the synthesised audio, or an empty text when the answer names none.
    // Throws the request layer's RequestError unchanged.
    static QCoro::Task<QString> getAudioUrl(QString text, QString voice, double speed);

    // The server's "speechRate" for a voice speed (1.0 is 0; faster voices are stretched less).
    static int speechRate(double speed);
};
