#pragma once

#include "placeholders.h"

#include <QString>
#include <QStringList>

// How a program's runs go: made once from the command line and handed to the window. A batch of
// rows hands each row a copy that differs only in what belongs to the row (its values, its
// picture's file).
struct RunSettings
{
    int loadTimeoutSeconds = 60; // a page load or a page's answer; 0 waits forever
    int elementWaitSeconds = 0;  // FORM_FLD_FIND waits for its element; 0 answers at once
    bool strict = false;         // a command that did nothing (a note) fails the run
    QString screenshotPath;      // absolute: a picture of the page when a run fails; empty: none
    // Absolute, and without its ending: where a report's pictures of the run go (STEM-failure.png,
    // STEM-end.png, and STEM-line-N.png with `reportSteps`); empty: none are taken.
    QString reportPictureStem;
    bool reportSteps = false; // a picture after each command that waited for a load, too
    RunValues values;         // for the placeholders: -var, -secret, and a row's values
    QString profilePath;      // where cookies and storage are kept; empty: nowhere
    // Hosts ("HOST" or "HOST:PORT") whose untrusted certificate is accepted, when the engine lets
    // it be: -accept-certificate.
    QStringList acceptedCertificates;
    QString downloadPath; // absolute: where the page's downloads are saved; empty: none
    // No message box opens, the page's own dialogs are answered at once, and the window never
    // shows on screen.
    bool headless = false;
};
