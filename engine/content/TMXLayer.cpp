/*
 * Turns one layer of a tile map into a sprite batch. Each non-empty cell's tile becomes a quad in
 * the batch's atlas, cut from the tileset texture by its GID. initWithTilesetInfo takes the
 * layer's tile words, sizes and properties. setupTiles must follow it and fills the atlas,
 * stamping every quad with one reused sprite. atlasIndexArray lists the cell behind each quad in
 * atlas order and stays ascending, so atlasIndexForCell can binary-search it. Tiles become child
 * sprites only through getTileAt, and removing such a sprite empties its cell.
 */
#include "content/TMXLayer.h"

#include "content/Sprite.h"
#include "content/TMXLayerInfo.h"
#include "content/TMXMapInfo.h"
#include "content/TMXTileFlags.h"
#include "content/TMXTilesetInfo.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/RefArray.h"
#include "foundation/String.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ge {

namespace {

float contentScale() {
    return DirectorServices::get()->getContentScaleFactor();
}

Rect pixelsToPoints(const Rect& rect) {
    const float scale = contentScale();
    return Rect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale, rect.size.height / scale);
}

// Odd as integer division sees it: negative rows and columns never count.
bool isOdd(float value) {
    return static_cast<int>(value) % 2 == 1;
}

}  // namespace

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    auto* layer = new (std::nothrow) TMXLayer();
    if (!layer) return nullptr;
    if (!layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Balances the retains taken on the tileset in initWithTilesetInfo and on the reused tile sprite
// in reusedTileWithRect.
TMXLayer::~TMXLayer() {
    if (tileSet) tileSet->release();
    if (reusedTile) reusedTile->release();
    plainArrayFree(atlasIndexArray);
    std::free(tiles);
}

bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    if (!layerInfo || !mapInfo) {
        log("TMXLayer: init: no layer or map description");
        return false;
    }
    const int cells = layerInfo->getCellCount();
    // A layer of zero cells may come without tile data; any other layer needs it.
    if (cells > 0 && !layerInfo->tiles) {
        log("TMXLayer: init: layer '%s' has no tile data", layerInfo->name.c_str());
        return false;
    }

    Texture2D* texture = nullptr;
    if (tilesetInfo) {
        TextureCache* cache = DirectorServices::get()->getTextureCache();
        texture = cache ? cache->addImage(tilesetInfo->sourceImage) : nullptr;
        if (!texture) {
            log("TMXLayer: init: layer '%s': cannot load the tileset image %s", layerInfo->name.c_str(),
                tilesetInfo->sourceImage.c_str());
            return false;
        }
    } else {
        // A layer without tiles draws nothing, but the batch still wants a texture.
        texture = new (std::nothrow) Texture2D();
        if (!texture) return false;
        texture->autorelease();
    }
    // Initial atlas capacity is about a third of the cells: 100 cells give 36 (35 plus 1), and 0
    // cells give 1 rather than the 0 that initWithTexture reads as the default.
    if (!initWithTexture(texture, static_cast<ssize_t>(cells * 0.35 + 1))) return false;

    atlasIndexArray = plainArrayNew(cells);
    if (cells > 0) {
        // Ownership of the array moves to this layer: the flag is cleared and the destructor here
        // frees it.
        if (layerInfo->ownTiles) {
            tiles = layerInfo->tiles;
            layerInfo->ownTiles = false;
        } else {
            // Another owner keeps the array: this layer works on its own copy.
            tiles = static_cast<std::uint32_t*>(std::malloc(static_cast<std::size_t>(cells) * sizeof(std::uint32_t)));
            if (!tiles) {
                log("TMXLayer: init: out of memory for layer '%s'", layerInfo->name.c_str());
                return false;
            }
            std::memcpy(tiles, layerInfo->tiles, static_cast<std::size_t>(cells) * sizeof(std::uint32_t));
        }
        // cellCount bounds every index into tiles; cellIndex rejects anything at or above it.
        cellCount = cells;
    }

    layerName = layerInfo->name;
    layerSize = layerInfo->layerSize;
    opacity = layerInfo->opacity;
    properties = layerInfo->properties;
    if (tilesetInfo) {
        tilesetInfo->retain();
        tileSet = tilesetInfo;
    }
    // Tile size and orientation are set before calculateLayerOffset, which reads both.
    mapTileSize = mapInfo->getTileSize();
    layerOrientation = mapInfo->getOrientation();

    const Vec2 offset = calculateLayerOffset(layerInfo->offset);
    setPosition(offset.x / contentScale(), offset.y / contentScale());
    // Example: a 10 by 8 layer of 32-pixel tiles at scale 2 is 160 by 128 points.
    setContentSize(Size(layerSize.width * mapTileSize.width / contentScale(),
                        layerSize.height * mapTileSize.height / contentScale()));
    useAutomaticVertexZ = false;
    vertexZvalue = 0;
    return true;
}

// Turns an offset in tiles into pixels. Example with 32 by 32 tiles and offset (1, 2): orthogonal
// gives (32, -64), with y negated because rows run down; isometric gives (-16, -48); staggered
// moves half a tile height per row. Other orientations get no offset.
Vec2 TMXLayer::calculateLayerOffset(const Vec2& offset) const {
    const float w = mapTileSize.width;
    const float h = mapTileSize.height;
    switch (layerOrientation) {
        case kTMXOrientationOrthogonal:
            return Vec2(offset.x * w, -(offset.y * h));
        case kTMXOrientationIsometric:
            return Vec2(w / 2 * (offset.x - offset.y), h / 2 * (-offset.x - offset.y));
        case kTMXOrientationStaggered:
            return Vec2(offset.x * w + (isOdd(offset.y) ? w / 2 : 0), offset.y * h * -0.5f);
        default:
            return Vec2::ZERO;
    }
}

// Must run after initWithTilesetInfo. The tileset learns its image size in pixels here, before any
// tile rectangle is taken from it.
void TMXLayer::setupTiles() {
    if (tileSet) {
        Texture2D* texture = getTexture();
        tileSet->imageSize = texture->getContentSizeInPixels();
        texture->setAliasTexParameters();
    }
    // Properties come first because getVertexZForPos, called for each tile below, reads what they
    // set.
    parseInternalProperties();

    // Rows outer, columns inner: cell indices arrive in ascending order, which keeps
    // atlasIndexArray sorted for atlasIndexForCell.
    for (int y = 0; y < layerSize.height; ++y) {
        for (int x = 0; x < layerSize.width; ++x) {
            const Vec2 cell(static_cast<float>(x), static_cast<float>(y));
            const int index = cellIndex(cell);
            if (index >= 0 && tiles[index] != 0) appendTileForGID(tiles[index], cell);
        }
    }
}

void TMXLayer::parseInternalProperties() {
    // "ge_vertexz" set to "automatic" gives each tile a z from its position and an alpha-test
    // shader whose threshold comes from "ge_alpha_func" (0 when absent). Any other value is read
    // as one integer z for every tile. Without the property, both defaults stay.
    auto vertexZ = properties.find("ge_vertexz");
    if (vertexZ == properties.end()) return;
    if (vertexZ->second.asString() == "automatic") {
        useAutomaticVertexZ = true;
        auto alpha = properties.find("ge_alpha_func");
        const float alphaValue = alpha == properties.end() ? 0.0f : alpha->second.asFloat();
        setGLProgramState(
            GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST));
        if (GLProgram* program = getGLProgram()) {
            // The program is bound before its uniform is set.
            program->use();
            program->setUniform1f(program->getUniformLocation(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE), alphaValue);
        }
    } else {
        vertexZvalue = vertexZ->second.asInt();
    }
}

Rect TMXLayer::tileRectInPoints(std::uint32_t gid) const {
    return pixelsToPoints(tileSet->getRectForGID(gid));
}

void TMXLayer::appendTileForGID(std::uint32_t gid, const Vec2& tileCoordinate) {
    // GID 0 marks an empty cell; without a tileset there is no image to cut quads from.
    if (gid == 0 || !tileSet) return;
    // The flag bits are masked off first. Example: with firstGid 5, GID 3 gives -2 and is skipped,
    // as it lies below this tileset's range.
    if (static_cast<std::int32_t>((gid & kTMXFlippedMask) - tileSet->firstGid) < 0) return;
    const int cell = cellIndex(tileCoordinate);
    if (cell < 0) return;

    Sprite* tile = reusedTileWithRect(tileRectInPoints(gid));
    if (!tile) return;
    setupTileSprite(tile, tileCoordinate, gid);

    // Each quad goes at the end of the atlas, and its cell goes at the same position of
    // atlasIndexArray, so the two stay in step.
    const auto position = static_cast<ssize_t>(atlasIndexArray->count);
    const ssize_t quadsBefore = _textureAtlas->getTotalQuads();
    insertQuadFromSprite(tile, position);
    // Without room in the atlas the quad is not there; the index must not claim it.
    if (_textureAtlas->getTotalQuads() == quadsBefore) return;
    // The cell index is stored as an integer in the array's pointer slot.
    plainArrayInsertValueAtIndex(atlasIndexArray, reinterpret_cast<void*>(static_cast<std::intptr_t>(cell)),
                                 static_cast<int64_t>(position));
}

Sprite* TMXLayer::reusedTileWithRect(const Rect& rect) {
    // One sprite serves every quad stamped at set-up; it is retained here and released in the
    // destructor.
    if (!reusedTile) {
        reusedTile = Sprite::createWithTexture(getTexture(), rect, false);
        if (!reusedTile) return nullptr;
        reusedTile->setBatchNode(this);
        reusedTile->retain();
    } else {
        // Detached while its rectangle changes, so it does not write into the slot of
        // the tile placed before.
        reusedTile->setBatchNode(nullptr);
        reusedTile->setTextureRect(rect, false, rect.size);
        reusedTile->setBatchNode(this);
    }
    return reusedTile;
}

void TMXLayer::setupTileSprite(Sprite* sprite, const Vec2& tileCoordinate, std::uint32_t gid) {
    // Every property is reset, since the reused sprite still carries the previous tile's position,
    // flips and rotation.
    sprite->setPosition(getPositionAt(tileCoordinate));
    sprite->setPositionZ(static_cast<float>(getVertexZForPos(tileCoordinate)));
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setOpacity(opacity);
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    sprite->setRotation(0.0f);

    const bool horizontal = (gid & kTMXTileHorizontalFlag) != 0;
    const bool vertical = (gid & kTMXTileVerticalFlag) != 0;
    // Diagonal flips become turns: with vertical, 270 degrees; with horizontal, 90; with both, 90
    // plus a horizontal flip; alone, 270 plus a horizontal flip.
    if (gid & kTMXTileDiagonalFlag) {
        // Turned about its centre, so the tile keeps covering its cell.
        sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
        const Size& size = sprite->getContentSize();
        const Vec2 corner = getPositionAt(tileCoordinate);
        // Width and height swap because the turned tile does: a 32 by 16 tile at corner (0, 0)
        // gets its centre at (8, 16).
        sprite->setPosition(corner.x + size.height / 2, corner.y + size.width / 2);
        if (vertical && !horizontal) {
            sprite->setRotation(270.0f);
        } else if (horizontal && !vertical) {
            sprite->setRotation(90.0f);
        } else if (horizontal && vertical) {
            sprite->setRotation(90.0f);
            sprite->setFlippedX(true);
        } else {
            sprite->setRotation(270.0f);
            sprite->setFlippedX(true);
        }
    } else {
        sprite->setFlippedX(horizontal);
        sprite->setFlippedY(vertical);
    }
}

int TMXLayer::cellIndex(const Vec2& tileCoordinate) const {
    const float x = tileCoordinate.x;
    const float y = tileCoordinate.y;
    // Written as a negated range test so NaN coordinates fail it too. Example: a layer 10 wide
    // maps (2, 3) to 32, and (10, 0) to -1.
    if (!(x >= 0 && x < layerSize.width && y >= 0 && y < layerSize.height)) return -1;
    const float index = x + y * layerSize.width;
    if (!(index >= 0) || index >= static_cast<float>(cellCount)) return -1;
    return static_cast<int>(index);
}

// Binary search over the ascending cells of atlasIndexArray; the position found is the tile's
// atlas index. Example: cells [3, 7, 12] put cell 7 at index 1, and cell 8 gives -1.
long TMXLayer::atlasIndexForCell(int cell) const {
    long low = 0;
    long high = static_cast<long>(atlasIndexArray->count) - 1;
    while (low <= high) {
        const long middle = low + (high - low) / 2;
        const auto value = static_cast<long>(reinterpret_cast<std::intptr_t>(atlasIndexArray->items[middle]));
        if (value == cell) return middle;
        if (value < cell) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return -1;
}

Sprite* TMXLayer::getTileAt(const Vec2& tileCoordinate) {
    const int cell = cellIndex(tileCoordinate);
    if (cell < 0) {
        log("TMXLayer: getTileAt: cell (%g, %g) lies outside layer '%s' of %gx%g", tileCoordinate.x, tileCoordinate.y,
            layerName.c_str(), layerSize.width, layerSize.height);
        return nullptr;
    }
    const std::uint32_t gid = tiles[cell] & kTMXFlippedMask;
    if (gid == 0) return nullptr;
    // A tile requested before was added with its cell as tag, so the same sprite comes back.
    if (auto* existing = dynamic_cast<Sprite*>(getChildByTag(cell))) return existing;

    // A tile that got no quad at set-up (its GID lies outside the tileset) has nothing to show.
    const long atlasIndex = atlasIndexForCell(cell);
    if (atlasIndex < 0 || !tileSet) return nullptr;

    // The new sprite takes over the quad stamped at set-up rather than adding one:
    // addSpriteWithoutQuad gives it that atlas index as z and the cell as tag.
    Sprite* tile = Sprite::createWithTexture(getTexture(), tileRectInPoints(gid), false);
    if (!tile) return nullptr;
    tile->setBatchNode(this);
    tile->setPosition(getPositionAt(tileCoordinate));
    tile->setPositionZ(static_cast<float>(getVertexZForPos(tileCoordinate)));
    tile->setAnchorPoint(Vec2::ZERO);
    tile->setOpacity(opacity);
    addSpriteWithoutQuad(tile, static_cast<int>(atlasIndex), cell);
    return tile;
}

std::uint32_t TMXLayer::getTileGIDAt(const Vec2& tileCoordinate, std::uint32_t* flags) {
    const int cell = cellIndex(tileCoordinate);
    if (cell < 0) {
        log("TMXLayer: getTileGIDAt: cell (%g, %g) lies outside layer '%s' of %gx%g", tileCoordinate.x,
            tileCoordinate.y, layerName.c_str(), layerSize.width, layerSize.height);
        if (flags) *flags = 0;
        return 0;
    }
    // The high bits of the word are flip flags and the rest is the GID; outside the layer, both
    // read as 0.
    const std::uint32_t word = tiles[cell];
    if (flags) *flags = word & kTMXFlippedAllFlags;
    return word & kTMXFlippedMask;
}

Vec2 TMXLayer::getPositionAt(const Vec2& tileCoordinate) {
    const float x = tileCoordinate.x;
    const float y = tileCoordinate.y;
    const float w = mapTileSize.width;
    const float h = mapTileSize.height;
    const float columns = layerSize.width;
    const float rows = layerSize.height;
    Vec2 position;
    // Positions are the tiles' bottom-left corners in pixels, with row 0 at the top. Example:
    // orthogonal 32 by 32 tiles, 10 rows, cell (2, 3) gives (64, 192).
    switch (layerOrientation) {
        case kTMXOrientationOrthogonal:
            position = Vec2(x * w, h * (rows - y - 1));
            break;
        case kTMXOrientationIsometric:
            position = Vec2(w / 2 * (columns + x - y - 1), h / 2 * (2 * rows - x - y - 2));
            break;
        case kTMXOrientationHexagonal:
            // Hexagonal columns step three quarters of a tile width, and odd columns sit half a
            // tile lower.
            position = Vec2(x * w * 3 / 4, h * (rows - y - 1) + (isOdd(x) ? -h / 2 : 0));
            break;
        case kTMXOrientationStaggered:
            position = Vec2(x * w + (isOdd(y) ? w / 2 : 0), h * (rows - y - 1) * 0.5f);
            break;
        default:
            break;
    }
    return Vec2(position.x / contentScale(), position.y / contentScale());
}

int TMXLayer::getVertexZForPos(const Vec2& tileCoordinate) const {
    // Example with automatic z: an isometric 10 by 10 layer gives cell (2, 3) the z -(20 - 5) =
    // -15; an orthogonal one gives -(10 - 3) = -7.
    if (!useAutomaticVertexZ) return vertexZvalue;
    const float x = tileCoordinate.x;
    const float y = tileCoordinate.y;
    switch (layerOrientation) {
        case kTMXOrientationOrthogonal:
        case kTMXOrientationStaggered:
            return static_cast<int>(-(layerSize.height - y));
        case kTMXOrientationIsometric:
            return static_cast<int>(-(static_cast<int>(layerSize.width + layerSize.height) - (x + y)));
        default:
            return 0;
    }
}

Value TMXLayer::getProperty(const std::string& propertyName) const {
    auto found = properties.find(propertyName);
    return found == properties.end() ? Value() : found->second;
}

std::string TMXLayer::getDescription() const {
    return formatString("<TMXLayer | tag = %d, size = %d,%d>", _tag, static_cast<int>(mapTileSize.width),
                        static_cast<int>(mapTileSize.height));
}

// Only the tile sprites that getTileAt makes become children; anything else is refused with a log.
void TMXLayer::addChild(Node*, int, int) {
    log("TMXLayer: addChild: a tile layer takes no children; ask it for a tile with getTileAt");
}

void TMXLayer::addChild(Node*, int, const std::string&) {
    log("TMXLayer: addChild: a tile layer takes no children; ask it for a tile with getTileAt");
}

void TMXLayer::removeChild(Node* child, bool cleanup) {
    if (!child || child->getParent() != this) return;
    if (auto* sprite = dynamic_cast<Sprite*>(child)) {
        const ssize_t index = sprite->getAtlasIndex();
        // The sprite's atlas index picks its cell in atlasIndexArray. Clearing the tile word makes
        // the cell read as empty from now on. Removing the entry keeps the array sorted and drops
        // the cell from later lookups.
        if (index >= 0 && index < atlasIndexArray->count) {
            const auto cell = static_cast<long>(reinterpret_cast<std::intptr_t>(atlasIndexArray->items[index]));
            if (cell >= 0 && cell < cellCount) tiles[cell] = 0;
            plainArrayRemoveValueAtIndex(atlasIndexArray, static_cast<int64_t>(index));
        }
    }
    // The cell is looked up above before the base class removes the sprite.
    SpriteBatchNode::removeChild(child, cleanup);
}

void TMXLayer::removeAllChildrenWithCleanup(bool cleanup) {
    // Each tile sprite leaves as removeChild takes it: its cell empties and its quad goes,
    // while the tiles that never became sprites stay. Emptying the whole atlas instead
    // would leave cells pointing at quads that are gone.
    Vector<Node*> children = _children;
    // Iterates a copy, since each removeChild edits _children.
    for (auto it = children.rbegin(); it != children.rend(); ++it) removeChild(*it, cleanup);
}

}  // namespace ge
