// The plug-in record, its factory table and the context table of its
// sessions: the tables take the interface records and pass the plug-in's own
// records on to the operations.
#include "Rtp/QelSrtpPlugIn.h"

#include "Rtp/Private/QelSrtpTables.h"
#include "Rtp/QelSrtpModule.h"
#include "Rtp/QelSrtpSession.h"

namespace {

QelSrtpFactoryOps factoryOps;
QelSrtpContextOps contextOps;
bool tablesFilled = false;

SrtpPlugIn* PlugInFromFactory(QelSrtpFactory* factory) { return reinterpret_cast<SrtpPlugIn*>(factory); }

// A context operation's entry: the same operation on the session record.
template <auto operation, class... Arguments>
auto OnSession(QelSrtpContext* context, Arguments... arguments) {
  return operation(SrtpSessionFromContext(context), arguments...);
}

void Release(QelSrtpFactory* factory) { SrtpPlugInRelease(PlugInFromFactory(factory)); }

QelSrtpContext* CreateSession(QelSrtpFactory* factory) {
  SrtpSession* session = SrtpPlugInCreateSession(PlugInFromFactory(factory));
  return session != nullptr ? SrtpSessionGetContext(session) : nullptr;
}

void DestroySession(QelSrtpFactory* factory, QelSrtpContext* context) {
  SrtpPlugInDestroySession(PlugInFromFactory(factory), SrtpSessionFromContext(context));
}

}  // namespace

QelBool SrtpPlugInInitializeTables(void) {
  factoryOps = {&Release, &CreateSession, &DestroySession};
  contextOps = {
      &OnSession<SrtpSessionSetLocalCryptoData, const QelRtpCryptoData*, const QelRtpCipherDescription*,
                 const QelRtpAuthDescription*, const QelRtpCipherDescription*, const QelRtpAuthDescription*>,
      &OnSession<SrtpSessionSetRemoteCryptoData, const QelRtpCryptoData*, const QelRtpCipherDescription*,
                 const QelRtpAuthDescription*, const QelRtpCipherDescription*, const QelRtpAuthDescription*>,
      &OnSession<SrtpSessionAddLocalSource, QelUint>,
      &OnSession<SrtpSessionRemoveLocalSource, QelUint>,
      &OnSession<SrtpSessionRemoveRemoteSource, QelUint>,
      &OnSession<SrtpSessionEncryptRtp, const QelSrtpChunk*, QelSizeT, QelDataBuffer*, QelAllocator*>,
      &OnSession<SrtpSessionEncryptRtcp, const void*, QelSizeT, QelDataBuffer*, QelAllocator*>,
      &OnSession<SrtpSessionDecryptRtp, const QelDataBuffer*, QelDataBuffer*, QelAllocator*>,
      &OnSession<SrtpSessionDecryptRtcp, const QelDataBuffer*, QelDataBuffer*, QelAllocator*>,
  };
  tablesFilled = true;
  return true;
}

const QelSrtpContextOps* SrtpSessionContextOps_(void) { return &contextOps; }

SrtpPlugIn* SrtpPlugInConstruct(SrtpPlugIn* plugIn, QelAllocator* allocator) {
  if (!tablesFilled || SrtpPlugInLogCategory() < 0) return nullptr;
  plugIn->factory.ops = &factoryOps;
  plugIn->allocator = allocator;
  return plugIn;
}

void SrtpPlugInDestruct(SrtpPlugIn* plugIn) { plugIn->factory.ops->release(&plugIn->factory); }

// The user owns the record; nothing is held for it.
void SrtpPlugInRelease(SrtpPlugIn* /*plugIn*/) {}

SrtpSession* SrtpPlugInCreateSession(SrtpPlugIn* plugIn) {
  void* block = QelAllocatorAllocate(plugIn->allocator, sizeof(SrtpSession));
  if (block == nullptr) return nullptr;
  SrtpSession* session = SrtpSessionConstruct(static_cast<SrtpSession*>(block), plugIn, plugIn->allocator);
  if (session == nullptr) QelAllocatorDeallocate(plugIn->allocator, block, sizeof(SrtpSession));
  return session;
}

void SrtpPlugInDestroySession(SrtpPlugIn* plugIn, SrtpSession* session) {
  SrtpSessionDestruct(session);
  QelAllocatorDeallocate(plugIn->allocator, session, sizeof(SrtpSession));
}

QelSrtpFactory* SrtpPlugInGetFactory(SrtpPlugIn* plugIn) { return &plugIn->factory; }

QelSrtpContext* SrtpSessionGetContext(SrtpSession* session) { return &session->context; }

SrtpSession* SrtpSessionFromContext(QelSrtpContext* context) { return reinterpret_cast<SrtpSession*>(context); }
