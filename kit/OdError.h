#pragma once
// The kit's exception: a result code, a description and the errors that led to it.

#include <memory>

#include "OdResult.h"
#include "OdString.h"

class OdError {
 public:
  // The kit's message for the code.
  explicit OdError(OdResult code);
  // A user text; the code is eExtendedError.
  explicit OdError(const OdString& userText);
  // As above, with an earlier error appended to the chain.
  OdError(OdResult code, const OdError& previous);
  OdError(const OdString& userText, const OdError& previous);
  virtual ~OdError();

  OdError(const OdError&) = default;
  OdError& operator=(const OdError&) = default;

  OdResult code() const;
  // This error's text followed by each earlier error's, each after "\n Previous error: ".
  OdString description() const;
  // The next error of the chain, or null.
  const OdError* previousError() const;

 protected:
  OdError(OdResult code, const OdString& text, const OdError* previous);

 private:
  struct Context;
  std::shared_ptr<const Context> m_context;
};

extern const wchar_t* const kOdPreviousErrorSeparator;
