/*
 * Builds length-limited Huffman code lengths, canonical codes for them, and bit-cost sums used to
 * price tables. buildCodeLengths sorts the used symbols, gets plain depths from huffmanDepths, and
 * flattens the frequencies until the deepest leaf fits. buildCodes then turns the lengths into
 * codes in the order the decoder assigns them.
 */
#include "huffman.h"

#include <algorithm>
#include <cstring>

namespace rarpack {
namespace {

// Plain Huffman depths with the two-queue method over symbols sorted by
// (frequency, symbol), so that equal inputs give equal codes.
int huffmanDepths(const std::vector<std::pair<uint32_t, int>>& leaves, std::vector<int>& depth)
{
    // Leaves are sorted ascending and merged sums never decrease, so two queues (leaves and made
    // nodes) always yield the two lightest; on equal weight a leaf is taken first. Example: 1,1,2
    // merges 1+1 into node 3, then leaf 2 with node 3, giving depths 2,2,1.
    const int n = int(leaves.size());
    std::vector<uint64_t> weight(2 * n);
    std::vector<int> parent(2 * n, -1);
    for (int i = 0; i < n; ++i)
        weight[i] = leaves[i].first;
    int leaf = 0, node = n, nextNode = n;
    auto take = [&]() {
        if (leaf < n && (node >= nextNode || weight[leaf] <= weight[node]))
            return leaf++;
        return node++;
    };
    for (int k = 0; k < n - 1; ++k) {
        const int a = take(), b = take();
        weight[nextNode] = weight[a] + weight[b];
        parent[a] = parent[b] = nextNode;
        ++nextNode;
    }
    std::vector<int> d(2 * n, 0);
    int maxDepth = 0;
    // The root is the last node made, with depth 0. Every parent has a higher index than its
    // children, so one descending pass fills in all depths.
    for (int i = nextNode - 2; i >= 0; --i) {
        d[i] = d[parent[i]] + 1;
        if (i < n)
            maxDepth = std::max(maxDepth, d[i]);
    }
    depth.assign(d.begin(), d.begin() + n);
    return maxDepth;
}

}  // namespace

void buildCodeLengths(const uint32_t* freq, int count, int maxLength, uint8_t* lengths)
{
    std::memset(lengths, 0, size_t(count));
    std::vector<std::pair<uint32_t, int>> leaves;
    for (int i = 0; i < count; ++i)
        if (freq[i])
            leaves.push_back({freq[i], i});
    if (leaves.empty())
        return;
    if (leaves.size() == 1) {
        lengths[leaves[0].second] = 1;
        return;
    }
    std::vector<int> depth;
    for (;;) {
        // Sorted again on each try because flattening can reorder symbols whose frequencies became
        // equal. The (frequency, symbol) order keeps the result deterministic.
        std::sort(leaves.begin(), leaves.end());
        if (huffmanDepths(leaves, depth) <= maxLength)
            break;
        // Too deep: flatten the distribution and try again.
        for (auto& l : leaves)
            l.first = (l.first >> 1) | 1;
    }
    for (size_t i = 0; i < leaves.size(); ++i)
        lengths[leaves[i].second] = uint8_t(depth[i]);
}

void buildCodes(const uint8_t* lengths, int count, uint16_t* codes)
{
    int lengthCount[17] = {};
    for (int i = 0; i < count; ++i)
        lengthCount[lengths[i]]++;
    // Unused symbols must not shift the first code of length 1.
    lengthCount[0] = 0;
    uint32_t next[17] = {};
    uint32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        // First code of each length. Example: lengths {2,1,3,3} give first codes 0, 2 and 6, so
        // symbol 1 gets 0, symbol 0 gets 10, and symbols 2 and 3 get 110 and 111.
        code = (code + uint32_t(lengthCount[len - 1])) << 1;
        next[len] = code;
    }
    for (int i = 0; i < count; ++i)
        codes[i] = lengths[i] ? uint16_t(next[lengths[i]]++) : 0;
}

uint64_t codedBits(const uint32_t* freq, const uint8_t* lengths, int count)
{
    uint64_t bits = 0;
    for (int i = 0; i < count; ++i)
        bits += uint64_t(freq[i]) * lengths[i];
    return bits;
}

}  // namespace rarpack
