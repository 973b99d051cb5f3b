#pragma once
// What a path names, whether two paths name one file, and replacing a file whole: the file
// system's steps beyond opening a stream. Paths are kit strings, as createFile takes them.
// One implementation per operating system (kit/posix/FileSystem.cpp, kit/win32/FileSystem.cpp).

#include "OdError.h"
#include "OdString.h"

enum class OdPathKind {
  kMissing,      // nothing there, or a folder on the way is missing
  kRegularFile,
  kDirectory,
  kOther         // a pipe, socket, device or anything else that is not plain data
};

// What path names, following links.
OdPathKind odPathKind(const OdString& path);

// True when both paths exist and name the same file, however they are spelt (links, "./",
// hard links).
bool odIsSameFile(const OdString& first, const OdString& second);

// Where a file written at path lands: the links at the end of path followed to the name they
// lead to, so that replacing that name keeps them links; path itself when it names no link, also
// a link's missing target. Empty when the links lead nowhere a file could be put (a loop, or a
// system link such as a pipe's descriptor).
OdString odLinkTarget(const OdString& path);

// The folder part of path up to and including its last separator; empty for a bare name.
OdString odFolderOfPath(const OdString& path);

// Puts source in target's place in one step, so that target names either its old file or the
// whole new one, never a mix; source's data reaches the disk first and takes the permissions of
// the file it replaces. Raises OdError_FileException naming target on failure, leaving target as
// it was.
void odReplaceFile(const OdString& source, const OdString& target);

// Removes the file; false when nothing could be removed.
bool odRemoveFile(const OdString& path);

// Removes a listed temporary file (TempFileRegistry.h) and strikes it off: true when it is gone, or
// goes once the last program that holds it lets go; false, leaving it listed, when it stays. On
// Windows another program may hold the file a while (a virus scanner reading a new file): the
// removal is tried again for a moment first.
bool odRemoveTempFile(const OdString& path);

// A name in path's folder for a file that will replace path: path + "." + unique + ".tmp", or
// the folder + unique + ".tmp" when that name would be too long for the file system; entered in
// the run's list of temporary files, which odReplaceFile and odRemoveFile strike it off again.
OdString odReplacementPathFor(const OdString& path, const OdString& unique);

// What putting a new file in path's place would meet, found before the new file is written:
// links that lead nowhere a file can be put, a file the process may not write, a folder that is
// missing or where it may not make (on Windows also delete) a file, a name the system refuses, a
// file it may not replace, a folder that keeps the files made in it (odFolderKeepsFiles, or a
// trial file that stays, listed for the run's end to name). Raises the error that writing the
// replacement beside the target and renaming it over the target would raise, naming path; tries
// the folder with a file beside the target that goes at once. Returns the target: path with its
// links followed (odLinkTarget).
OdString odCheckReplaceable(const OdString& path);

// What a run's scratch files would meet in folder, the system temporary folder as getTempPath
// gives it, found before any is made: OdError (odTemporaryFolderMissing) when folder is empty, and
// OdError_FileException (eFileAccessErr) naming folder when files made there could not be removed,
// as the folder's attributes say or a trial file, made and removed as the run's are, shows (one
// that stays is listed for the run's end to name). A folder that takes no file at all is the
// first scratch file's to report.
void odCheckTemporaryFolder(const OdString& folder);

// The error of a missing system temporary folder, naming the folder the system names.
OdError odTemporaryFolderMissing();

// True when folder's attributes alone say that the process may make files there but neither
// remove nor rename them (on Linux the append-only attribute); false when they do not, or the
// system keeps no such attribute. Leaves nothing behind. An empty folder is the current one.
bool odFolderKeepsFiles(const OdString& folder);

// The part of odCheckReplaceable that differs by system: raises, naming path, what
// odReplaceFile(source, target) would meet renaming the new file source, made just now, over target.
void odCheckRenameOver(const OdString& source, const OdString& target, const OdString& path);
