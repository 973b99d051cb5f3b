#pragma once
// A list of chunks of records: appending never moves a record. Chunks may start small and
// double up to the capacity, so a list that holds a few records takes little memory.

#include <new>

#include "OdAlloc.h"
#include "OdError.h"
#include "OdTypes.h"

template <class T>
class OdRcsPointChunkList {
 public:
  struct Chunk {
    Chunk* next;
    Chunk* prev;
    OdUInt32 used;
    OdUInt32 room;  // records the chunk can hold
    T* records() { return reinterpret_cast<T*>(this + 1); }
    const T* records() const { return reinterpret_cast<const T*>(this + 1); }
  };

  explicit OdRcsPointChunkList(OdUInt32 capacity) : m_capacity(capacity), m_firstRoom(capacity) {}
  // The first chunk holds firstRoom records, each further one twice its predecessor, up to capacity.
  OdRcsPointChunkList(OdUInt32 capacity, OdUInt32 firstRoom)
      : m_capacity(capacity), m_firstRoom(firstRoom < capacity ? firstRoom : capacity) {}
  ~OdRcsPointChunkList() {
    clear();
    freeChunks(m_spare);
  }
  OdRcsPointChunkList(const OdRcsPointChunkList&) = delete;
  OdRcsPointChunkList& operator=(const OdRcsPointChunkList&) = delete;

  // Copies the record into the last chunk, or into a new one when that is full.
  // Raises OdError(eOutOfMemory) when a chunk cannot be had; nothing is stored then.
  void append(const T& record) {
    if (m_last == nullptr || m_last->used >= m_last->room) addChunk();
    new (m_last->records() + m_last->used) T(record);
    ++m_last->used;
    ++m_total;
  }

  // Takes the first chunk out of the list, its records forgotten, and hands it to the caller,
  // who frees it or gives it to a list of the same type with keepChunk; null when there is none.
  Chunk* detachFirstChunk() {
    Chunk* const first = m_first;
    if (first == nullptr) return nullptr;
    m_first = first->next;
    if (m_first != nullptr)
      m_first->prev = nullptr;
    else
      m_last = nullptr;
    m_total -= first->used;
    --m_numChunks;
    return first;
  }

  // Frees the chunks kept for records that follow; the records stay.
  void freeSpareChunks() {
    freeChunks(m_spare);
    m_spare = nullptr;
  }

  // Keeps a chunk detached from a list of the same capacity for the records that follow.
  void keepChunk(Chunk* chunk) {
    chunk->next = m_spare;
    m_spare = chunk;
  }

  // Frees every chunk, kept ones included; the capacity stays.
  void clear() {
    freeChunks(m_first);
    freeChunks(m_spare);
    m_spare = nullptr;
    forget();
  }

  // Empties the list but keeps its chunks for the records that follow, so that a list that
  // fills and empties again and again does not ask the system for fresh memory each time.
  void clearKeepingChunks() {
    if (m_last != nullptr) {
      m_last->next = m_spare;
      m_spare = m_first;
    }
    forget();
  }

  // The last stored record, passing over empty chunks at the end; null when there is none.
  const T* lastRecord() const {
    for (const Chunk* c = m_last; c != nullptr; c = c->prev)
      if (c->used > 0) return c->records() + (c->used - 1);
    return nullptr;
  }

  // Calls f(record) for every record, first chunk to last, in order within each.
  template <class F>
  void forEach(F&& f) const {
    for (const Chunk* c = m_first; c != nullptr; c = c->next)
      for (OdUInt32 i = 0; i < c->used; ++i) f(c->records()[i]);
  }

  const Chunk* firstChunk() const { return m_first; }
  const Chunk* lastChunk() const { return m_last; }
  OdUInt32 numChunks() const { return m_numChunks; }
  OdUInt32 capacity() const { return m_capacity; }
  OdUInt32 total() const { return m_total; }
  bool isEmpty() const { return m_total == 0; }

 private:
  // The first chunk after a clear starts small again.
  OdUInt32 nextRoom() const {
    if (m_last == nullptr) return m_firstRoom;
    return m_last->room < m_capacity / 2 ? m_last->room * 2 : m_capacity;
  }

  static void freeChunks(Chunk* first) {
    for (Chunk* c = first; c != nullptr;) {
      Chunk* next = c->next;
      odrxFree(c);
      c = next;
    }
  }

  void forget() {
    m_first = m_last = nullptr;
    m_numChunks = 0;
    m_total = 0;
  }

  // A kept chunk when one has the room, else a new one.
  Chunk* takeChunk(OdUInt32 room) {
    if (m_spare != nullptr && m_spare->room == room) {
      Chunk* const chunk = m_spare;
      m_spare = chunk->next;
      return chunk;
    }
    void* block = odrxAlloc(sizeof(Chunk) + sizeof(T) * static_cast<std::size_t>(room));
    if (block == nullptr) throw OdError(eOutOfMemory);
    return static_cast<Chunk*>(block);
  }

  void addChunk() {
    const OdUInt32 room = nextRoom();
    Chunk* chunk = takeChunk(room);
    chunk->next = nullptr;
    chunk->prev = m_last;
    chunk->used = 0;
    chunk->room = room;
    if (m_last != nullptr)
      m_last->next = chunk;
    else
      m_first = chunk;
    m_last = chunk;
    ++m_numChunks;
  }

  Chunk* m_first = nullptr;
  Chunk* m_last = nullptr;
  Chunk* m_spare = nullptr;  // chunks kept by clearKeepingChunks, linked by next
  OdUInt32 m_numChunks = 0;
  OdUInt32 m_capacity;
  OdUInt32 m_firstRoom;
  OdUInt32 m_total = 0;
};
