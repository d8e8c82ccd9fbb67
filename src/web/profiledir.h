#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

class QWebEngineProfile;

// A profile that keeps cookies, local storage and cache in a folder between runs. The folder is
// locked while the profile is open, so two processes never write one store at once. The pages
// that use the profile must be gone before this is.
class ProfileDir
{
public:
    ProfileDir();
    ~ProfileDir();
    ProfileDir(const ProfileDir &) = delete;
    ProfileDir &operator=(const ProfileDir &) = delete;

    // Creates `path` when missing and locks it. False, with the reason in `problem`, when it
    // cannot be made or another process holds it.
    bool open(const QString &path, QString *problem);
    QWebEngineProfile *profile() const { return m_profile.get(); }

private:
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QWebEngineProfile> m_profile;
};
