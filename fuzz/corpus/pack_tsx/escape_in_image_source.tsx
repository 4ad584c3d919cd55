<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="tiles" tilewidth="16" tileheight="16" tilecount="240" columns="16">
 <image source="tiles[31m.png" width="256" height="240"/>
 <tile id="0" type="grass">
  <properties>
   <property name="name" value="grass"/>
  </properties>
 </tile>
 <tile id="1" type="grass variant">
  <properties>
   <property name="name" value="grass variant"/>
  </properties>
 </tile>
 <tile id="2" type="grass with flowers">
  <properties>
   <property name="name" value="grass with flowers"/>
  </properties>
 </tile>
 <tile id="3" type="grass with tufts">
  <properties>
   <property name="name" value="grass with tufts"/>
  </properties>
 </tile>
 <tile id="4" type="sand (beach)">
  <properties>
   <property name="name" value="sand (beach)"/>
  </properties>
 </tile>
 <tile id="5" type="dirt path">
  <properties>
   <property name="name" value="dirt path"/>
  </properties>
 </tile>
 <tile id="6" type="sand with shells">
  <properties>
   <property name="name" value="sand with shells"/>
  </properties>
 </tile>
 <tile id="7" type="cobblestone (village square)">
  <properties>
   <property name="name" value="cobblestone (village square)"/>
  </properties>
 </tile>
 <tile id="8" type="wooden plank floor (house)">
  <properties>
   <property name="name" value="wooden plank floor (house)"/>
  </properties>
 </tile>
 <tile id="9" type="red carpet">
  <properties>
   <property name="name" value="red carpet"/>
  </properties>
 </tile>
 <tile id="10" type="dungeon stone floor">
  <properties>
   <property name="name" value="dungeon stone floor"/>
  </properties>
 </tile>
 <tile id="11" type="dungeon floor, cracked">
  <properties>
   <property name="name" value="dungeon floor, cracked"/>
  </properties>
 </tile>
 <tile id="12" type="dungeon floor, mossy">
  <properties>
   <property name="name" value="dungeon floor, mossy"/>
  </properties>
 </tile>
 <tile id="13" type="stairs down">
  <properties>
   <property name="name" value="stairs down"/>
  </properties>
 </tile>
 <tile id="14" type="stairs up">
  <properties>
   <property name="name" value="stairs up"/>
  </properties>
 </tile>
 <tile id="15" type="open wooden door in a house front">
  <properties>
   <property name="name" value="open wooden door in a house front"/>
  </properties>
 </tile>
 <tile id="16" type="open iron gate">
  <properties>
   <property name="name" value="open iron gate"/>
  </properties>
 </tile>
 <tile id="17" type="wooden bridge, east-west">
  <properties>
   <property name="name" value="wooden bridge, east-west"/>
  </properties>
 </tile>
 <tile id="18" type="wooden bridge, north-south">
  <properties>
   <property name="name" value="wooden bridge, north-south"/>
  </properties>
 </tile>
 <tile id="19" type="stone checker floor (house)">
  <properties>
   <property name="name" value="stone checker floor (house)"/>
  </properties>
 </tile>
 <tile id="20" type="reserved: the ship (composed by the program)">
  <properties>
   <property name="name" value="reserved: the ship (composed by the program)"/>
  </properties>
 </tile>
 <tile id="21" type="doormat / threshold inside a house">
  <properties>
   <property name="name" value="doormat / threshold inside a house"/>
  </properties>
 </tile>
 <tile id="22" type="cave mouth">
  <properties>
   <property name="name" value="cave mouth"/>
  </properties>
 </tile>
 <tile id="23" type="dirt path variant">
  <properties>
   <property name="name" value="dirt path variant"/>
  </properties>
 </tile>
 <tile id="24" type="blue rug">
  <properties>
   <property name="name" value="blue rug"/>
  </properties>
 </tile>
 <tile id="25" type="wooden floor variant">
  <properties>
   <property name="name" value="wooden floor variant"/>
  </properties>
 </tile>
 <tile id="26" type="opened wooden door inside a house">
  <properties>
   <property name="name" value="opened wooden door inside a house"/>
  </properties>
 </tile>
 <tile id="27" type="rubble-strewn floor">
  <properties>
   <property name="name" value="rubble-strewn floor"/>
  </properties>
 </tile>
 <tile id="28" type="grass path edge">
  <properties>
   <property name="name" value="grass path edge"/>
  </properties>
 </tile>
 <tile id="29" type="dark grass (forest floor)">
  <properties>
   <property name="name" value="dark grass (forest floor)"/>
  </properties>
 </tile>
 <tile id="30" type="snow">
  <properties>
   <property name="name" value="snow"/>
  </properties>
 </tile>
 <tile id="31" type="snow with tracks">
  <properties>
   <property name="name" value="snow with tracks"/>
  </properties>
 </tile>
 <tile id="32" type="swamp mud">
  <properties>
   <property name="name" value="swamp mud"/>
  </properties>
 </tile>
 <tile id="33" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="34" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="35" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="36" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="37" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="38" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="39" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="40" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="41" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="42" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="43" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="44" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="45" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="46" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="47" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="48" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="49" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="50" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="51" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="52" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="53" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="54" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="55" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="56" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="57" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="58" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="59" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="60" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="61" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="62" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="63" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="64" type="pier">
  <properties>
   <property name="name" value="pier"/>
  </properties>
 </tile>
 <tile id="65" type="pier, end piece">
  <properties>
   <property name="name" value="pier, end piece"/>
  </properties>
 </tile>
 <tile id="66" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="67" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="68" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="69" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="70" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="71" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="72" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="73" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="74" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="75" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="76" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="77" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="78" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="79" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="80" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="81" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="82" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="83" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="84" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="85" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="86" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="87" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="88" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="89" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="90" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="91" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="92" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="93" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="94" type="unused walkable">
  <properties>
   <property name="name" value="unused walkable"/>
  </properties>
 </tile>
 <tile id="95" type="low stone wall">
  <properties>
   <property name="name" value="low stone wall"/>
  </properties>
 </tile>
 <tile id="96" type="pushable stone block">
  <properties>
   <property name="name" value="pushable stone block"/>
  </properties>
 </tile>
 <tile id="97" type="pushable wooden crate">
  <properties>
   <property name="name" value="pushable wooden crate"/>
  </properties>
 </tile>
 <tile id="98" type="boulder">
  <properties>
   <property name="name" value="boulder"/>
  </properties>
 </tile>
 <tile id="99" type="bush">
  <properties>
   <property name="name" value="bush"/>
  </properties>
 </tile>
 <tile id="100" type="palm tree">
  <properties>
   <property name="name" value="palm tree"/>
  </properties>
 </tile>
 <tile id="101" type="oak tree">
  <properties>
   <property name="name" value="oak tree"/>
  </properties>
 </tile>
 <tile id="102" type="pine tree">
  <properties>
   <property name="name" value="pine tree"/>
  </properties>
 </tile>
 <tile id="103" type="tree stump">
  <properties>
   <property name="name" value="tree stump"/>
  </properties>
 </tile>
 <tile id="104" type="cliff face">
  <properties>
   <property name="name" value="cliff face"/>
  </properties>
 </tile>
 <tile id="105" type="cliff top">
  <properties>
   <property name="name" value="cliff top"/>
  </properties>
 </tile>
 <tile id="106" type="dead tree">
  <properties>
   <property name="name" value="dead tree"/>
  </properties>
 </tile>
 <tile id="107" type="cactus">
  <properties>
   <property name="name" value="cactus"/>
  </properties>
 </tile>
 <tile id="108" type="snowy pine">
  <properties>
   <property name="name" value="snowy pine"/>
  </properties>
 </tile>
 <tile id="109" type="reeds in water">
  <properties>
   <property name="name" value="reeds in water"/>
  </properties>
 </tile>
 <tile id="110" type="house wall (outside)">
  <properties>
   <property name="name" value="house wall (outside)"/>
  </properties>
 </tile>
 <tile id="111" type="house wall with window">
  <properties>
   <property name="name" value="house wall with window"/>
  </properties>
 </tile>
 <tile id="112" type="roof, left">
  <properties>
   <property name="name" value="roof, left"/>
  </properties>
 </tile>
 <tile id="113" type="roof, middle">
  <properties>
   <property name="name" value="roof, middle"/>
  </properties>
 </tile>
 <tile id="114" type="roof, right">
  <properties>
   <property name="name" value="roof, right"/>
  </properties>
 </tile>
 <tile id="115" type="roof ridge, left">
  <properties>
   <property name="name" value="roof ridge, left"/>
  </properties>
 </tile>
 <tile id="116" type="roof ridge, middle">
  <properties>
   <property name="name" value="roof ridge, middle"/>
  </properties>
 </tile>
 <tile id="117" type="roof ridge, right">
  <properties>
   <property name="name" value="roof ridge, right"/>
  </properties>
 </tile>
 <tile id="118" type="chimney roof">
  <properties>
   <property name="name" value="chimney roof"/>
  </properties>
 </tile>
 <tile id="119" type="stone tower wall">
  <properties>
   <property name="name" value="stone tower wall"/>
  </properties>
 </tile>
 <tile id="120" type="closed wooden door in a house front">
  <properties>
   <property name="name" value="closed wooden door in a house front"/>
  </properties>
 </tile>
 <tile id="121" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="122" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="123" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="124" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="125" type="interior wall">
  <properties>
   <property name="name" value="interior wall"/>
  </properties>
 </tile>
 <tile id="126" type="interior wall with shelf">
  <properties>
   <property name="name" value="interior wall with shelf"/>
  </properties>
 </tile>
 <tile id="127" type="interior wall with window">
  <properties>
   <property name="name" value="interior wall with window"/>
  </properties>
 </tile>
 <tile id="128" type="interior wall, bottom edge (left end)">
  <properties>
   <property name="name" value="interior wall, bottom edge (left end)"/>
  </properties>
 </tile>
 <tile id="129" type="interior wall, bottom edge">
  <properties>
   <property name="name" value="interior wall, bottom edge"/>
  </properties>
 </tile>
 <tile id="130" type="table">
  <properties>
   <property name="name" value="table"/>
  </properties>
 </tile>
 <tile id="131" type="chair">
  <properties>
   <property name="name" value="chair"/>
  </properties>
 </tile>
 <tile id="132" type="bed, head">
  <properties>
   <property name="name" value="bed, head"/>
  </properties>
 </tile>
 <tile id="133" type="bed, foot">
  <properties>
   <property name="name" value="bed, foot"/>
  </properties>
 </tile>
 <tile id="134" type="bookshelf">
  <properties>
   <property name="name" value="bookshelf"/>
  </properties>
 </tile>
 <tile id="135" type="barrel">
  <properties>
   <property name="name" value="barrel"/>
  </properties>
 </tile>
 <tile id="136" type="clay pot">
  <properties>
   <property name="name" value="clay pot"/>
  </properties>
 </tile>
 <tile id="137" type="fireplace">
  <properties>
   <property name="name" value="fireplace"/>
  </properties>
 </tile>
 <tile id="138" type="shop counter">
  <properties>
   <property name="name" value="shop counter"/>
  </properties>
 </tile>
 <tile id="139" type="potted plant">
  <properties>
   <property name="name" value="potted plant"/>
  </properties>
 </tile>
 <tile id="140" type="closed wooden door inside a house">
  <properties>
   <property name="name" value="closed wooden door inside a house"/>
  </properties>
 </tile>
 <tile id="141" type="closed iron gate">
  <properties>
   <property name="name" value="closed iron gate"/>
  </properties>
 </tile>
 <tile id="142" type="wardrobe">
  <properties>
   <property name="name" value="wardrobe"/>
  </properties>
 </tile>
 <tile id="143" type="anvil">
  <properties>
   <property name="name" value="anvil"/>
  </properties>
 </tile>
 <tile id="144" type="cauldron">
  <properties>
   <property name="name" value="cauldron"/>
  </properties>
 </tile>
 <tile id="145" type="tapestry wall">
  <properties>
   <property name="name" value="tapestry wall"/>
  </properties>
 </tile>
 <tile id="146" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="147" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="148" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="149" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="150" type="closed chest">
  <properties>
   <property name="name" value="closed chest"/>
  </properties>
 </tile>
 <tile id="151" type="open chest">
  <properties>
   <property name="name" value="open chest"/>
  </properties>
 </tile>
 <tile id="152" type="closed chest, dungeon style">
  <properties>
   <property name="name" value="closed chest, dungeon style"/>
  </properties>
 </tile>
 <tile id="153" type="open chest, dungeon style">
  <properties>
   <property name="name" value="open chest, dungeon style"/>
  </properties>
 </tile>
 <tile id="154" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="155" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="156" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="157" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="158" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="159" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="160" type="dungeon wall">
  <properties>
   <property name="name" value="dungeon wall"/>
  </properties>
 </tile>
 <tile id="161" type="dungeon wall top">
  <properties>
   <property name="name" value="dungeon wall top"/>
  </properties>
 </tile>
 <tile id="162" type="dungeon wall with sconce">
  <properties>
   <property name="name" value="dungeon wall with sconce"/>
  </properties>
 </tile>
 <tile id="163" type="dungeon pillar">
  <properties>
   <property name="name" value="dungeon pillar"/>
  </properties>
 </tile>
 <tile id="164" type="rubble heap">
  <properties>
   <property name="name" value="rubble heap"/>
  </properties>
 </tile>
 <tile id="165" type="bones">
  <properties>
   <property name="name" value="bones"/>
  </properties>
 </tile>
 <tile id="166" type="dungeon wall, cracked">
  <properties>
   <property name="name" value="dungeon wall, cracked"/>
  </properties>
 </tile>
 <tile id="167" type="chasm">
  <properties>
   <property name="name" value="chasm"/>
  </properties>
 </tile>
 <tile id="168" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="169" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="170" type="sign post">
  <properties>
   <property name="name" value="sign post"/>
  </properties>
 </tile>
 <tile id="171" type="well">
  <properties>
   <property name="name" value="well"/>
  </properties>
 </tile>
 <tile id="172" type="statue">
  <properties>
   <property name="name" value="statue"/>
  </properties>
 </tile>
 <tile id="173" type="wooden fence">
  <properties>
   <property name="name" value="wooden fence"/>
  </properties>
 </tile>
 <tile id="174" type="fence post">
  <properties>
   <property name="name" value="fence post"/>
  </properties>
 </tile>
 <tile id="175" type="grave">
  <properties>
   <property name="name" value="grave"/>
  </properties>
 </tile>
 <tile id="176" type="lamp post">
  <properties>
   <property name="name" value="lamp post"/>
  </properties>
 </tile>
 <tile id="177" type="hay bale">
  <properties>
   <property name="name" value="hay bale"/>
  </properties>
 </tile>
 <tile id="178" type="market stall">
  <properties>
   <property name="name" value="market stall"/>
  </properties>
 </tile>
 <tile id="179" type="flower box">
  <properties>
   <property name="name" value="flower box"/>
  </properties>
 </tile>
 <tile id="180" type="shore, land along the top edge">
  <properties>
   <property name="name" value="shore, land along the top edge"/>
  </properties>
 </tile>
 <tile id="181" type="shore, land along the bottom edge">
  <properties>
   <property name="name" value="shore, land along the bottom edge"/>
  </properties>
 </tile>
 <tile id="182" type="shore, land along the left edge">
  <properties>
   <property name="name" value="shore, land along the left edge"/>
  </properties>
 </tile>
 <tile id="183" type="shore, land along the right edge">
  <properties>
   <property name="name" value="shore, land along the right edge"/>
  </properties>
 </tile>
 <tile id="184" type="shore, land along top and left">
  <properties>
   <property name="name" value="shore, land along top and left"/>
  </properties>
 </tile>
 <tile id="185" type="shore, land along top and right">
  <properties>
   <property name="name" value="shore, land along top and right"/>
  </properties>
 </tile>
 <tile id="186" type="shore, land along bottom and left">
  <properties>
   <property name="name" value="shore, land along bottom and left"/>
  </properties>
 </tile>
 <tile id="187" type="shore, land along bottom and right">
  <properties>
   <property name="name" value="shore, land along bottom and right"/>
  </properties>
 </tile>
 <tile id="188" type="shore, land only in the top-left corner">
  <properties>
   <property name="name" value="shore, land only in the top-left corner"/>
  </properties>
 </tile>
 <tile id="189" type="shore, land only in the top-right corner">
  <properties>
   <property name="name" value="shore, land only in the top-right corner"/>
  </properties>
 </tile>
 <tile id="190" type="shore, land only in the bottom-left corner">
  <properties>
   <property name="name" value="shore, land only in the bottom-left corner"/>
  </properties>
 </tile>
 <tile id="191" type="shore, land only in the bottom-right corner">
  <properties>
   <property name="name" value="shore, land only in the bottom-right corner"/>
  </properties>
 </tile>
 <tile id="192" type="rock in water">
  <properties>
   <property name="name" value="rock in water"/>
  </properties>
 </tile>
 <tile id="193" type="reef">
  <properties>
   <property name="name" value="reef"/>
  </properties>
 </tile>
 <tile id="194" type="shipwreck">
  <properties>
   <property name="name" value="shipwreck"/>
  </properties>
 </tile>
 <tile id="195" type="lily pads">
  <properties>
   <property name="name" value="lily pads"/>
  </properties>
 </tile>
 <tile id="196" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="197" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="198" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="199" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="200" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="201" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="202" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="203" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="204" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="205" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="206" type="water (sea)">
  <properties>
   <property name="name" value="water (sea)"/>
  </properties>
 </tile>
 <tile id="207" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="208" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="209" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="210" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="211" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="212" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="213" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="214" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="215" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="216" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="217" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="218" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="219" type="unused solid">
  <properties>
   <property name="name" value="unused solid"/>
  </properties>
 </tile>
 <tile id="220" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="221" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="222" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="223" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="224" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="225" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="226" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="227" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="228" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="229" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="230" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="231" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="232" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="233" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="234" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="235" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="236" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="237" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="238" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
 <tile id="239" type="reserved: character tile (composed by the program)">
  <properties>
   <property name="name" value="reserved: character tile (composed by the program)"/>
  </properties>
 </tile>
</tileset>
