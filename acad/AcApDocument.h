#pragma once
// Documents and the document manager: each open drawing with its database,
// its lock, its drawing-modified state and the input queued to it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AcDbDatabase.h"

class AcApDocument : public AcRxObject {
 public:
  ACRX_DECLARE_MEMBERS(AcApDocument)
  AcApDocument(std::wstring fileName, std::unique_ptr<AcDbDatabase> database);
  ~AcApDocument() override;

  AcDbDatabase* database() const { return m_database.get(); }
  const ACHAR* fileName() const { return m_fileName.c_str(); }
  // Saves and restores the drawing-modified state.
  Acad::ErrorStatus pushDbmod();
  Acad::ErrorStatus popDbmod();
  AcAp::DocLockMode myLockMode() const;

  // Host side.
  struct LispFunction {
    void* appId;
    int index;
  };
  int lockDepth() const { return m_lockDepth; }
  void refuseLocks(bool refuse) { m_refuseLocks = refuse; }
  bool refusesLocks() const { return m_refuseLocks; }
  void lock() { ++m_lockDepth; }
  bool unlock();
  int unmatchedUnlocks() const { return m_unmatchedUnlocks; }
  std::wstring& pendingInput() { return m_pendingInput; }
  bool echoInput() const { return m_echoInput; }
  void setEchoInput(bool echo) { m_echoInput = echo; }
  std::map<std::wstring, LispFunction>& lispFunctions() { return m_lispFunctions; }
  std::vector<AcDbObjectId>& pickFirst() { return m_pickFirst; }

 private:
  std::wstring m_fileName;
  std::unique_ptr<AcDbDatabase> m_database;
  std::vector<bool> m_dbmodStack;
  int m_lockDepth = 0;
  bool m_refuseLocks = false;
  int m_unmatchedUnlocks = 0;
  std::wstring m_pendingInput;
  bool m_echoInput = true;
  std::map<std::wstring, LispFunction> m_lispFunctions;  // by upper-case name
  std::vector<AcDbObjectId> m_pickFirst;
};

class AcApDocManager : public AcRxObject {
 public:
  ACRX_DECLARE_MEMBERS(AcApDocManager)

  // The document commands and callbacks act on; may be null.
  AcApDocument* curDocument() const { return m_current; }
  AcApDocument* mdiActiveDocument() const { return m_active; }
  int documentCount() const { return static_cast<int>(m_documents.size()); }
  Acad::ErrorStatus activateDocument(AcApDocument* document, bool passScript = false);
  Acad::ErrorStatus lockDocument(AcApDocument* document, AcAp::DocLockMode mode = AcAp::kWrite,
                                 const ACHAR* globalCmdName = nullptr,
                                 const ACHAR* localCmdName = nullptr, bool prompt = true);
  Acad::ErrorStatus unlockDocument(AcApDocument* document);
  // The text runs as typed input once the current callback or command has returned.
  Acad::ErrorStatus sendStringToExecute(AcApDocument* document, const ACHAR* text,
                                        bool activate = true, bool wrapUpInactiveDoc = false,
                                        bool echoString = true);

  // Host side.
  struct SentString {
    AcApDocument* document;
    std::wstring text;
    bool activate;
    bool wrapUpInactiveDoc;
    bool echo;
  };
  AcApDocument* addDocument(std::unique_ptr<AcApDocument> document);
  std::unique_ptr<AcApDocument> removeDocument(AcApDocument* document);
  void setCurDocument(AcApDocument* document);
  bool owns(const AcApDocument* document) const;
  std::vector<AcApDocument*> documents() const;
  const std::vector<SentString>& sentStrings() const { return m_sent; }

 private:
  std::vector<std::unique_ptr<AcApDocument>> m_documents;
  AcApDocument* m_current = nullptr;
  AcApDocument* m_active = nullptr;
  std::vector<SentString> m_sent;
};

// The host's document manager; null when no host session is running.
AcApDocManager* acDocManagerPtr();
