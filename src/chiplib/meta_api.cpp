/*
 * Keeps one binding per META library and one for the authentication library, each built on first
 * use. It binds all three in order and hands out the authentication entries' addresses without
 * ever calling them.
 */
#include "meta_api.h"

#include "chipdefs/sla_challenge_ordinals.h"

namespace meta {
namespace {

using chiplib::OrdinalLibrary;

struct Challenge {
    KESTRUP_SLA_CHALLENGE_ORDINALS(KESTRUP_ORDINAL_ROW)
};

OrdinalLibrary& challenge() {
    static OrdinalLibrary library(platform::libraryFileName(QStringLiteral("sla_challenge")),
                                  {KESTRUP_SLA_CHALLENGE_ORDINALS(KESTRUP_ORDINAL_NUMBER)});
    return library;
}

}  // namespace

OrdinalLibrary& metaDllLibrary() {
    static OrdinalLibrary library(platform::libraryFileName(QStringLiteral("meta_dll")),
                                  {KESTRUP_META_DLL_ORDINALS(KESTRUP_ORDINAL_NUMBER)});
    return library;
}

OrdinalLibrary& metaAppLibrary() {
    static OrdinalLibrary library(platform::libraryFileName(QStringLiteral("meta_app")),
                                  {KESTRUP_META_APP_ORDINALS(KESTRUP_ORDINAL_NUMBER)});
    return library;
}

bool bindMetaLibraries(const QString& folder, QString* missingLibrary) {
    // The order decides which file is named in *missingLibrary: the first that fails.
    const auto libraries = {&metaDllLibrary(), &metaAppLibrary(), &challenge()};
    for (OrdinalLibrary* library : libraries) {
        QString problem;
        if (!library->bind(folder, &problem)) {
            *missingLibrary = library->fileName();
            qWarning("chip library: %s", qUtf8Printable(problem));
            // Every library is unbound, even those not yet tried; unbind on an unbound library
            // only clears empty state.
            for (OrdinalLibrary* bound : libraries) bound->unbind();
            return false;
        }
    }
    return true;
}

// Gives nullptr while the authentication library is unbound, because entry then searches an empty
// map.
void* challengeEntry1() { return challenge().entry(Challenge::answerChallenge::number); }
void* challengeEntry2() { return challenge().entry(Challenge::releaseAnswer::number); }

}  // namespace meta
