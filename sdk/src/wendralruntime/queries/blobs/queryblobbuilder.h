#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/queries/blobs/querydynamicoutputblob.h"

namespace Ostra {

class NavTrianglePtr;
class QueryDynamicOutput;

// What the query blob builders share: the writers of the records every query blob may hold. Each
// writer runs in both passes; it reserves the same arrays in both and writes only in the second.
class QueryBlobBuilderBase : public BaseBlobBuilder {
protected:
    using BaseBlobBuilder::BaseBlobBuilder;

    // The triangle's record, or the no-triangle values when the handle holds no usable triangle;
    // a handle whose floor was unloaded is released.
    void WriteTriangle(QueryTriangleBlob *record, NavTrianglePtr &triangle);
    // The NavTag the triangle's floor gives it; empty when the handle holds no usable triangle.
    void WriteTriangleNavTag(NavTag *record, NavTrianglePtr &triangle);
    // An array of one output blob, or an empty array without an output.
    void WriteDynamicOutput(BlobArray<QueryDynamicOutputBlob> *header, QueryDynamicOutput *output);
    // The output blob held in place; its arrays stay empty without an output.
    void WriteDynamicOutputRecord(QueryDynamicOutputBlob *root, QueryDynamicOutput *output);
};

// A builder of a query blob whose root record is Root.
template <typename Root> class QueryBlobBuilder : public QueryBlobBuilderBase {
public:
    using RootRecord = Root;
    using QueryBlobBuilderBase::QueryBlobBuilderBase;

    Root *Build(BlobHandler &handler) {
        return static_cast<Root *>(BuildBlob(handler, sizeof(Root), &ConstructRoot<Root>));
    }

protected:
    Root *GetRoot() const { return static_cast<Root *>(m_root); }
};

// A builder of the blob of one query, read through a reference the caller keeps alive while it
// builds.
template <typename Root, typename Query> class QueryRecordBuilder : public QueryBlobBuilder<Root> {
public:
    explicit QueryRecordBuilder(Query &query) : m_query(query) {}

protected:
    Query &m_query;
};

// A new handler of the query blob type Root, for a query's CreateQueryBlobHandler.
template <typename Root> Ptr<BlobHandler> &AdoptQueryBlobHandler(Ptr<BlobHandler> &handler) {
    handler.Adopt(new TypedBlobHandler<Root>());
    return handler;
}

// Records the query through Builder when the handler is of the builder's blob type; a handler of
// any other type is left as it is.
template <typename Builder, typename Query> void BuildQueryBlobWith(Query &query, BlobHandler *handler) {
    if (!handler || handler->GetBlobTypeId() != BlobTypeTraits<typename Builder::RootRecord>::typeId) return;
    Builder builder(query);
    builder.Build(*handler);
}

} // namespace Ostra
