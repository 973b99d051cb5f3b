/*
 * Implements per-document state and the manager that owns the open documents. AcApDocument keeps a
 * stack of saved drawing-modified flags and a lock depth counter. AcApDocManager holds documents
 * by unique_ptr and checks each incoming pointer with owns() before acting on it. setCurDocument
 * keeps the current document and the host services' working database in step, and activateDocument
 * and removeDocument both go through it. sendStringToExecute logs each request and appends its
 * text to the document's pending input rather than running it.
 */
#include "AcApDocument.h"

#include <algorithm>
#include <utility>

ACRX_DEFINE_MEMBERS(AcApDocument, AcRxObject)
ACRX_DEFINE_MEMBERS(AcApDocManager, AcRxObject)

AcApDocument::AcApDocument(std::wstring fileName, std::unique_ptr<AcDbDatabase> database)
    : m_fileName(std::move(fileName)), m_database(std::move(database)) {}

AcApDocument::~AcApDocument() = default;

Acad::ErrorStatus AcApDocument::pushDbmod() {
  // A document without a database pushes false; popDbmod still pops that entry but restores
  // nothing.
  m_dbmodStack.push_back(m_database != nullptr && m_database->isModified());
  return Acad::eOk;
}

Acad::ErrorStatus AcApDocument::popDbmod() {
  // An unbalanced pop changes nothing and reports eNotApplicable.
  if (m_dbmodStack.empty()) return Acad::eNotApplicable;
  // Restores the flag saved by the matching push. For example: push while unmodified, then append
  // an entity, which marks the database modified; after the pop the database reads as unmodified
  // again.
  if (m_database != nullptr) m_database->setModified(m_dbmodStack.back());
  m_dbmodStack.pop_back();
  return Acad::eOk;
}

AcAp::DocLockMode AcApDocument::myLockMode() const {
  // The mode passed to lockDocument is not stored, so any nonzero depth reads as kWrite.
  return m_lockDepth > 0 ? AcAp::kWrite : AcAp::kNotLocked;
}

bool AcApDocument::unlock() {
  // An unlock with nothing held is counted instead of driving the depth negative; unmatchedUnlocks
  // exposes the count.
  if (m_lockDepth == 0) {
    ++m_unmatchedUnlocks;
    return false;
  }
  --m_lockDepth;
  return true;
}

// The second argument is ignored. Activation also makes the document current, so the active and
// current documents match afterwards.
Acad::ErrorStatus AcApDocManager::activateDocument(AcApDocument* document, bool) {
  if (!owns(document)) return Acad::eInvalidInput;
  m_active = document;
  setCurDocument(document);
  return Acad::eOk;
}

Acad::ErrorStatus AcApDocManager::lockDocument(AcApDocument* document, AcAp::DocLockMode mode,
                                               const ACHAR*, const ACHAR*, bool) {
  if (!owns(document)) return Acad::eNoDocument;
  // Every real lock mode raises the same depth counter. The command names and prompt flag are
  // ignored.
  if (mode == AcAp::kNone || mode == AcAp::kNotLocked) return Acad::eInvalidInput;
  // A document set to refuse locks fails here without its depth changing.
  if (document->refusesLocks()) return Acad::eLockViolation;
  document->lock();
  return Acad::eOk;
}

Acad::ErrorStatus AcApDocManager::unlockDocument(AcApDocument* document) {
  if (!owns(document)) return Acad::eNoDocument;
  // An unlock at depth zero returns false, which becomes eNotLocked.
  return document->unlock() ? Acad::eOk : Acad::eNotLocked;
}

Acad::ErrorStatus AcApDocManager::sendStringToExecute(AcApDocument* document, const ACHAR* text,
                                                      bool activate, bool wrapUpInactiveDoc,
                                                      bool echoString) {
  if (!owns(document) || text == nullptr) return Acad::eInvalidInput;
  m_sent.push_back(SentString{document, text, activate, wrapUpInactiveDoc, echoString});
  document->pendingInput() += text;
  // The echo flag is per document, so the last send sets it for all queued text.
  document->setEchoInput(echoString);
  if (activate) activateDocument(document);
  return Acad::eOk;
}

AcApDocument* AcApDocManager::addDocument(std::unique_ptr<AcApDocument> document) {
  m_documents.push_back(std::move(document));
  return m_documents.back().get();
}

std::unique_ptr<AcApDocument> AcApDocManager::removeDocument(AcApDocument* document) {
  const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                               [document](const auto& d) { return d.get() == document; });
  if (it == m_documents.end()) return nullptr;
  std::unique_ptr<AcApDocument> removed = std::move(*it);
  m_documents.erase(it);
  // Log entries keep their text but lose their document pointer, since the caller may destroy the
  // returned document.
  for (SentString& sent : m_sent) {
    if (sent.document == document) sent.document = nullptr;  // the text stays on record
  }
  // The active document falls back to the most recently added remaining one, or to null when none
  // remain.
  if (m_active == document) m_active = m_documents.empty() ? nullptr : m_documents.back().get();
  // setCurDocument also repoints the working database, moving it off the removed document's
  // database.
  if (m_current == document) setCurDocument(m_active);
  return removed;
}

void AcApDocManager::setCurDocument(AcApDocument* document) {
  // Any pointer not owned, null included, clears the current document and sets the working
  // database to null.
  m_current = owns(document) ? document : nullptr;
  // Without a host session there are no services, and only the manager's own pointer changes.
  if (AcDbHostApplicationServices* services = acdbHostApplicationServices()) {
    services->setWorkingDatabase(m_current != nullptr ? m_current->database() : nullptr);
  }
}

bool AcApDocManager::owns(const AcApDocument* document) const {
  return document != nullptr &&
         std::any_of(m_documents.begin(), m_documents.end(),
                     [document](const auto& d) { return d.get() == document; });
}

std::vector<AcApDocument*> AcApDocManager::documents() const {
  std::vector<AcApDocument*> all;
  for (const auto& d : m_documents) all.push_back(d.get());
  return all;
}
